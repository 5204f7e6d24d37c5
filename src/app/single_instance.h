// One running copy per user. The first copy listens on a local socket in the user's
// runtime folder; a later start connects, hands over its command-line file or folder and
// exits. Wire format, one exchange per connection: the starter sends "OPEN <path>\n"
// (UTF-8, an absolute path) or "SHOW\n" when it had no argument; the running copy answers
// "OK\n" once it has taken it.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;

namespace velmora {

// $XDG_RUNTIME_DIR/velmora.socket, else a per-user name in the temporary folder.
QString SingleInstanceSocketPath();

class TSingleInstance : public QObject {
  Q_OBJECT

 public:
  // `handOver` receives the path a later start sent (empty for "SHOW").
  explicit TSingleInstance(std::function<void(const QString& path)> handOver, QObject* parent = nullptr);
  ~TSingleInstance() override;

  // True when a running copy took `path` (empty: just raise it); then this start ends.
  static bool HandOverToRunning(const QString& path, const QString& socketPath = SingleInstanceSocketPath());
  // Starts listening; false when another copy listens already or the socket cannot be made.
  bool Listen(const QString& socketPath = SingleInstanceSocketPath());

 private:
  void TakeConnection();
  std::function<void(const QString&)> handOver_;
  QLocalServer* server_ = nullptr;
};

}  // namespace velmora
