/*
 * Turns a termination signal into an ordinary quit of the Qt event loop: the handler writes to a
 * pipe, and a notifier owned by the application drains it and quits.
 */
#include "shell/quit_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>

namespace tovu::shell {

namespace {

int signal_pipe[2] = {-1, -1};

void on_termination_signal(int) {
  // The signal may interrupt code about to read errno, which write can change.
  const int saved = errno;
  const char byte = 1;
  (void)!::write(signal_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void quit_on_termination_signals() {
  if (signal_pipe[0] >= 0 || QCoreApplication::instance() == nullptr) return;
  // Non-blocking, so the handler never stalls on a full pipe and the draining loop below stops
  // once the pipe is empty.
  if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    signal_pipe[0] = signal_pipe[1] = -1;
    return;
  }
  auto* heard =
      new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(heard, &QSocketNotifier::activated, [] {
    char bytes[64];
    while (::read(signal_pipe[0], bytes, sizeof bytes) > 0) {
    }
    QCoreApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = on_termination_signal;
  sigemptyset(&action.sa_mask);
  // The handler is reset once it ran: a window that does not end then ends at the next signal.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace tovu::shell
