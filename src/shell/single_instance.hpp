#pragma once
// The single-instance guard: the first start listens on a local socket keyed by the user
// and the data folder; a later start hands over to it (the first window comes forward) and
// ends.
#include <QLocalServer>
#include <QString>
#include <functional>

namespace tovu::shell {

class SingleInstance {
 public:
  explicit SingleInstance(QString key);
  // True when another instance took the hand-over; this process should then end.
  bool hand_over_to_running();
  // Starts listening; `on_second_start` runs on this thread for each later start.
  bool listen(std::function<void()> on_second_start);
  void close();

 private:
  QString name_;
  QLocalServer server_;
};

// The socket name for this user and data folder.
QString instance_key(const QString& data_folder);

}  // namespace tovu::shell
