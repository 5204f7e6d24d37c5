/*
 * Turns termination signals into a callback on the Qt event loop; CatchQuitSignals must run before
 * a TQuitSignals is built, or that object gets no notifier.
 */
#include "app/quit_signals.h"

#include <QSocketNotifier>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace velmora {

namespace {

int quitPipe[2] = {-1, -1};

void OnQuitSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(quitPipe[1], &byte, 1);
}

}  // namespace

void CatchQuitSignals() {
  // A second call does nothing once the pipe exists.
  if (quitPipe[0] >= 0 || ::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

TQuitSignals::TQuitSignals(std::function<void()> close, QObject* parent) : QObject(parent), close_(std::move(close)) {
  if (quitPipe[0] < 0) return;
  notifier_ = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    char bytes[16];
    // Empties the non-blocking pipe until read fails, so signals already waiting together lead to
    // one close.
    while (::read(quitPipe[0], bytes, sizeof bytes) > 0) {
    }
    close_();
  });
}

}  // namespace velmora
