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
// How long a later start may take to hand over, whatever the window does meanwhile.
inline constexpr std::chrono::milliseconds kHandOverLimit{5000};

// How a start's hand-over went.
enum class HandOver {
  // This start is the first (or runs without a guard): it opens the window.
  First,
  // The running window took this start and its files; this start ends.
  Taken,
  // The running window took this start but not all of its files (a hand-over holds only so
  // many): files_left_out() says how many it did not take. This start ends.
  TakenInPart,
  // A window of this user is open but did not take this start (it let it go unheard, or its
  // socket could not be reached); this start ends without opening a second window.
  Unheard,
};

// What a start that was not taken says on its standard error, with files and without.
inline constexpr const char* kFilesNotHandedOver =
    "Tovu is already open, but its window didn't take these files; open them from there.";
inline constexpr const char* kWindowDidNotAnswer =
    "Tovu is already open, but its window didn't answer.";
// What a start says when the window took only some of its files.
QString files_left_out_text(qsizetype left_out);

class SingleInstance {
 public:
  // `idle_limit` and `hand_over_limit` stand in for kHandOverIdleLimit and kHandOverLimit.
  explicit SingleInstance(QString key, std::chrono::milliseconds idle_limit = kHandOverIdleLimit,
                          std::chrono::milliseconds hand_over_limit = kHandOverLimit);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Hands this start and its `files` (absolute paths) to the instance of this user that is
  // first, waiting a few seconds for its answer, and never longer than kHandOverLimit in
  // all. First when this start is the first: it then holds the lock, and its socket (when one
  // could be had) already takes later starts, which listen() serves; also when no lock can be
  // had at all, and this start runs on its own.
  // `activation` is the token the desktop gave this start to bring a window forward with
  // (XDG_ACTIVATION_TOKEN), which goes with it when it is one (activation_token).
  HandOver hand_over_to_running(const QStringList& files = {}, const QString& activation = {});
  // How many of the files given to the last hand-over it could not carry.
  qsizetype files_left_out() const { return left_out_; }
  // Serves later starts; `on_second_start` runs on this thread for each, with the absolute
  // paths it handed over and its activation token (empty without one, or for one that is not
  // a token). False when another instance is first or no socket could be had.
  bool listen(
      std::function<void(const QStringList& files, const QString& activation)> on_second_start);
  // Takes no more starts, for a window that is quitting: those waiting are let go, and learn
  // their files were not taken; the lock is kept until close().
  void stop_taking();
  void close();

 private:
  enum class Claim { First, Taken, Unguarded };
  Claim claim_first();
  void accept_waiting();
  void let_go(QSocketNotifier* said);
  // What a later start has said so far, and what the window does with it.
  struct Hearing;
  enum class Step { Wait, Take, LetGo };
  static Step next_step(Hearing& hearing, bool ended, int peer);
  // Reads what a later start has said and acts on it: answers, takes it, or lets it go.
  void hear(QSocketNotifier* said, Hearing& hearing);

  QString name_;
  std::chrono::milliseconds idle_limit_;
  std::chrono::milliseconds hand_over_limit_;
  qsizetype left_out_ = 0;
  // The lock file, open only while this instance holds its lock.
  int lock_ = -1;
  int listener_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void(const QStringList&, const QString&)> on_second_start_;
};

// The event that hands the page the files a later start was given: {"paths": [...]}. The
// app takes it on whatever screen it shows; a drop on the window is another event, which
// only the screen that takes drops hears.
inline constexpr const char* kOpenedFilesEvent = "tovu://opened-files";

// The files given to the window, by its own start and by later ones, on their way to the page.
// The page asks for them ("window.opened_files") once it can open them, and hears of more
// from then on: until it has asked, files are held for it in the order they came, so that a
// later start's files open as if the first start had been given them too; afterwards they go
// to it at once as kOpenedFilesEvent through `send`. Used on the window's thread.
class FilesForPage {
 public:
  using Send = std::function<void(const std::string& event, const Json& payload)>;
  explicit FilesForPage(Send send) : send_(std::move(send)) {}
  void hand(const QStringList& files);
  // What is held, once: from then on the page hears of files as they come.
  QStringList take();

 private:
  Send send_;
  QStringList held_;
  bool taken_ = false;
};

// What the running window does for each later start: it comes forward (with the start's
// activation token, if any), and the files that start was given (if any) go to `files`.
std::function<void(const QStringList& files, const QString& activation)> take_later_starts(
    std::function<void(const QString& activation)> come_forward, FilesForPage& files);

// The longest activation token a start hands over; a desktop's are far shorter.
inline constexpr qsizetype kLongestActivationToken = 512;
// `token` as an activation token: printable ASCII without spaces, and not empty or longer than
// kLongestActivationToken; else empty. Anything else a start says stands for no token.
QString activation_token(const QByteArray& token);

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
