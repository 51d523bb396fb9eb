#pragma once
// The single-instance guard: the first start listens on a local socket keyed by the user
// and the data folder; a later start hands over to it (the first window comes forward and
// takes the files the later start was given, as "Open with" hands them over) and ends.
//
// Who is first is one atomic step: the first start holds an exclusive lock on a file beside
// the socket for its window's life, so two starts at the same moment never both open a
// window. Socket and lock live in a folder only this user can reach, and a start hands over
// only to a window of its own user.
//
// Plain Unix sockets watched by the event loop: the window runs for hours and the guard is
// all it would use of Qt's network library, whose code would otherwise stay in its memory.
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

#include "lib/json.hpp"

class QSocketNotifier;

namespace tovu::shell {

// How long a later start that has connected may stay silent before it is let go, and how
// many may be waiting at once (more are let go at once).
inline constexpr std::chrono::milliseconds kHandOverIdleLimit{3000};
inline constexpr int kMostWaitingStarts = 16;

class SingleInstance {
 public:
  explicit SingleInstance(QString key, std::chrono::milliseconds idle_limit = kHandOverIdleLimit);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when another instance of this user took the hand-over of this start and its `files`
  // (absolute paths); this process should then end. False when this start is the first (it
  // then holds the lock and its socket already takes later starts, which listen() serves),
  // or when no instance of this user answers: this start then runs on its own.
  bool hand_over_to_running(const QStringList& files = {});
  // Serves later starts; `on_second_start` runs on this thread for each, with the absolute
  // paths it handed over. False when another instance is first.
  bool listen(std::function<void(const QStringList& files)> on_second_start);
  void close();

 private:
  bool claim_first();
  void accept_waiting();
  void let_go(QSocketNotifier* said);

  QString name_;
  std::chrono::milliseconds idle_limit_;
  int lock_ = -1;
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

// The folder of this user's sockets: XDG_RUNTIME_DIR when it is a folder of this user's that
// nobody else can reach, else "tovu-<uid>" in the temporary folder, made with mode 0700 and
// checked the same way (owned by this user, mode 0700, not a link). Empty when neither is.
QString private_runtime_folder();

// The socket name for this user and data folder, in private_runtime_folder(); empty when
// there is no such folder (this start then runs without the guard).
QString instance_key(const QString& data_folder);

}  // namespace tovu::shell
