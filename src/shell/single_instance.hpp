#pragma once
// The single-instance guard: the first start listens on a local socket keyed by the user
// and the data folder; a later start hands over to it (the first window comes forward and
// takes the files the later start was given, as "Open with" hands them over) and ends.
//
// Who is first is one atomic step: the first start holds an exclusive lock on a file beside
// the socket for its window's life, so two starts at the same moment never both open a
// window, and a start that finds the lock held never opens a second one. A socket whose path
// is longer than an address can hold is reached through a handle of its folder. Socket and
// lock live in a folder only this user can reach, and a start hands over only to a window of
// its own user.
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

// How a start's hand-over went.
enum class HandOver {
  // This start is the first (or runs without a guard): it opens the window.
  First,
  // The running window took this start and its files; this start ends.
  Taken,
  // A window of this user is open but did not take this start (it let it go unheard, or its
  // socket could not be reached); this start ends without opening a second window.
  Unheard,
};

// What a start that was not taken says on its standard error, with files and without.
inline constexpr const char* kFilesNotHandedOver =
    "Tovu is already open, but its window didn't take these files; open them from there.";
inline constexpr const char* kWindowDidNotAnswer =
    "Tovu is already open, but its window didn't answer.";

class SingleInstance {
 public:
  explicit SingleInstance(QString key, std::chrono::milliseconds idle_limit = kHandOverIdleLimit);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Hands this start and its `files` (absolute paths) to the instance of this user that is
  // first, waiting a few seconds for its answer. First when this start is the first: it then
  // holds the lock, and its socket (when one could be had) already takes later starts, which
  // listen() serves; also when no lock can be had at all, and this start runs on its own.
  HandOver hand_over_to_running(const QStringList& files = {});
  // Serves later starts; `on_second_start` runs on this thread for each, with the absolute
  // paths it handed over. False when another instance is first or no socket could be had.
  bool listen(std::function<void(const QStringList& files)> on_second_start);
  void close();

 private:
  enum class Claim { First, Taken, Unguarded };
  Claim claim_first();
  void accept_waiting();
  void let_go(QSocketNotifier* said);

  QString name_;
  std::chrono::milliseconds idle_limit_;
  // The lock file, open only while this instance holds its lock.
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
