#pragma once
// The single-instance guard: the first start listens on a local socket keyed by the user
// and the data folder; a later start hands over to it (the first window comes forward) and
// ends.
//
// Plain Unix sockets watched by the event loop: the window runs for hours and the guard is
// all it would use of Qt's network library, whose code would otherwise stay in its memory.
#include <QString>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace tovu::shell {

class SingleInstance {
 public:
  explicit SingleInstance(QString key);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when another instance took the hand-over; this process should then end.
  bool hand_over_to_running();
  // Starts listening; `on_second_start` runs on this thread for each later start.
  bool listen(std::function<void()> on_second_start);
  void close();

 private:
  void accept_waiting();

  QString name_;
  int listener_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> on_second_start_;
};

// The socket name for this user and data folder.
QString instance_key(const QString& data_folder);

}  // namespace tovu::shell
