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

#include "lib/json.hpp"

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

// The event that hands the page the files a later start was given: {"paths": [...]}. The
// app takes it on whatever screen it shows; a drop on the window is another event, which
// only the screen that takes drops hears.
inline constexpr const char* kOpenedFilesEvent = "tovu://opened-files";

// What the running window does for each later start: it comes forward, and the files that
// start was given (if any) go to the page as kOpenedFilesEvent through `send`.
std::function<void(const QStringList& files)> take_later_starts(
    std::function<void()> come_forward,
    std::function<void(const std::string& event, const Json& payload)> send);

// The files a start was given on its command line, as absolute paths: each argument that is
// not an option, a path taken from the start's own folder or a file:// address.
QStringList files_from_arguments(int argc, char** argv);

// The socket name for this user and data folder.
QString instance_key(const QString& data_folder);

}  // namespace tovu::shell
