// The session or a terminal asking the program to stop (SIGTERM, SIGINT, SIGHUP) ends it
// as closing the browser does, settings saved, instead of killing it where it stands.
// The handler only writes a byte to a pipe; the event loop reads it and closes.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace velmora {

// Installs the handlers; call first in main(), so that a signal during start-up waits in
// the pipe until the event loop runs.
void CatchQuitSignals();

class TQuitSignals : public QObject {
  Q_OBJECT

 public:
  // `close` runs on the event loop for each signal caught.
  explicit TQuitSignals(std::function<void()> close, QObject* parent = nullptr);

 private:
  std::function<void()> close_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace velmora
