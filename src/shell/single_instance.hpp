#pragma once
// The single-instance guard: the first start listens on a local socket keyed by the user
// and the data folder; a later start hands over to it (the first window comes forward and
// takes the files the later start was given, as "Open with" hands them over) and ends.
//
// Plain Unix sockets watched by the event loop: the window runs for hours and the guard is
// all it would use of Qt's network library, whose code would otherwise stay in its memory.
#include <QString>
#include <QStringList>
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

  // True when another instance took the hand-over of this start and its `files` (absolute
  // paths); this process should then end.
  bool hand_over_to_running(const QStringList& files = {});
  // Starts listening; `on_second_start` runs on this thread for each later start, with the
  // absolute paths it handed over.
  bool listen(std::function<void(const QStringList& files)> on_second_start);
  void close();

 private:
  void accept_waiting();

  QString name_;
  int listener_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void(const QStringList&)> on_second_start_;
};

// The files a start was given on its command line, as absolute paths: each argument that is
// not an option, a path taken from the start's own folder or a file:// address.
QStringList files_from_arguments(int argc, char** argv);

// The socket name for this user and data folder.
QString instance_key(const QString& data_folder);

}  // namespace tovu::shell
