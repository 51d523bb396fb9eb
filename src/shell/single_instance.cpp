#include "shell/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "lib/unique_fd.hpp"

namespace tovu::shell {

namespace {

// A later start says "hand\n", then its files, each path ended by a NUL, and an empty name
// that ends the list ("hand\n\0" without files). The window answers "ready\n" once it has the
// whole list and takes it only when the start, still waiting, answers "go\n": a start that
// gave up before it was heard never has its files opened.
// A start names "+taken" first in its list (not a path, so a window of the release before
// passes over it): it counts its files taken only once the window, having taken them, says
// "taken\n". Such a window answers "ready+\n" in place of "ready\n"; one that quits or
// restarts before it takes them closes without a word, and the start learns they were not
// taken. A window that answers plain "ready\n" (the release before) says nothing more: its
// start counts them taken once its "go" has gone, as that release did.
// A start that was given an activation token (XDG_ACTIVATION_TOKEN, the desktop's leave for
// the window to come forward on Wayland) names "+activation=" and the token next in its list,
// which a window of an earlier release passes over as it does "+taken".
// A start of an earlier release says "focus\n", or "open\n" and its files, and closes its
// side; the window takes that at once and answers "ok\n", as such a window does with anything
// but "open", today's list included.
constexpr char kHand[] = "hand\n";
constexpr char kTellTaken[] = "+taken";
constexpr char kActivation[] = "+activation=";
constexpr char kReady[] = "ready\n";
constexpr char kReadyToTell[] = "ready+\n";
constexpr char kGo[] = "go\n";
constexpr char kTaken[] = "taken\n";
constexpr char kOpen[] = "open\n";
constexpr char kDone[] = "ok\n";
// What a hand-over may say at most: more is taken as a plain "focus".
constexpr qsizetype kLongestHandOver = 1 << 20;
constexpr qsizetype kMostFiles = 1000;

constexpr qsizetype length_of(const char* word) {
  return static_cast<qsizetype>(std::char_traits<char>::length(word));
}

// The list handing over `files` and `activation`: `carried` counts the files it holds,
// `left_out` those it cannot.
QByteArray hand_over_message(const QStringList& files, const QString& activation,
                             qsizetype& carried, qsizetype& left_out) {
  carried = left_out = 0;
  QByteArray message(kHand);
  message += kTellTaken;
  message += '\0';
  if (const QString token = activation_token(activation.toUtf8()); !token.isEmpty()) {
    message += kActivation;
    message += token.toLatin1();
    message += '\0';
  }
  for (const auto& file : files) {
    QByteArray name = QFile::encodeName(file);
    // Room is kept for the empty name that ends the list.
    if (name.isEmpty() || name.contains('\0') || !QDir::isAbsolutePath(file) ||
        carried == kMostFiles || message.size() + name.size() + 2 > kLongestHandOver) {
      ++left_out;
      continue;
    }
    ++carried;
    message += name;
    message += '\0';
  }
  message += '\0';
  return message;
}

// The files named in `names`, each ended by a NUL: absolute paths only, and no empty ones.
QStringList named_files(const QByteArray& names) {
  QStringList files;
  QList<QByteArray> each = names.split('\0');
  each.removeLast();  // what follows the last NUL: nothing, or a name cut short
  for (const auto& name : each) {
    if (name.isEmpty() || files.size() >= kMostFiles) continue;
    QString file = QFile::decodeName(name);
    if (QDir::isAbsolutePath(file)) files.push_back(QDir::cleanPath(file));
  }
  return files;
}

// The activation token named in `names` (each ended by a NUL), or empty.
QString named_activation(const QByteArray& names) {
  for (const auto& name : names.split('\0')) {
    if (name.startsWith(kActivation)) return activation_token(name.mid(length_of(kActivation)));
  }
  return {};
}

// A socket's address. A path longer than an address can hold (a runtime folder deep down) is
// reached through this process's handle of its folder, "/proc/self/fd/N/name", which is short
// whatever the folder's path; the handle stays open as long as the address is in use.
class SocketAddress {
 public:
  explicit SocketAddress(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.isEmpty() || bytes.contains('\0')) return;
    if (static_cast<size_t>(bytes.size()) < sizeof(address_.sun_path)) {
      set(bytes);
      return;
    }
    const QFileInfo file(path);
    folder_.reset(::open(QFile::encodeName(file.absolutePath()).constData(),
                         O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder_) return;
    set("/proc/self/fd/" + QByteArray::number(folder_.get()) + "/" +
        QFile::encodeName(file.fileName()));
  }
  bool ok() const { return ok_; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address_); }
  socklen_t size() const { return sizeof(address_); }

 private:
  void set(const QByteArray& bytes) {
    if (static_cast<size_t>(bytes.size()) >= sizeof(address_.sun_path)) return;
    address_.sun_family = AF_UNIX;
    std::memcpy(address_.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
    ok_ = true;
  }
  sockaddr_un address_{};
  UniqueFd folder_;
  bool ok_ = false;
};

// Waits up to `ms` for `events` on `fd`.
bool wait_for(int fd, short events, int ms) {
  pollfd one{fd, events, 0};
  int ready;
  do {
    ready = ::poll(&one, 1, ms);
  } while (ready < 0 && errno == EINTR);
  return ready == 1 && (one.revents & events);
}

int stream_socket() {
  return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

using Clock = std::chrono::steady_clock;

int ms_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, 1 << 30));
}

// Sends all of `bytes` on a socket that never blocks, waiting for room no later than
// `deadline`.
bool send_all_by(int fd, const QByteArray& bytes, Clock::time_point deadline) {
  qsizetype sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent),
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
        wait_for(fd, POLLOUT, ms_until(deadline))) {
      continue;
    }
    return false;
  }
  return true;
}

// The line the other end says no later than `deadline`, as it came; what came before it
// closed or the time was up when none.
QByteArray answer_by(int fd, Clock::time_point deadline) {
  QByteArray line;
  char chunk[16];
  while (!line.contains('\n') && line.size() < 16) {
    const ssize_t n = ::recv(fd, chunk, sizeof(chunk), MSG_DONTWAIT);
    if (n > 0) {
      line.append(chunk, n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
        wait_for(fd, POLLIN, ms_until(deadline))) {
      continue;
    }
    break;
  }
  return line;
}

// Connects a new socket to `address` without waiting on a window whose queue of starts is
// full (a local socket then refuses at once): -1 when it cannot be reached now. The socket it
// gives never blocks either.
int connect_now(const SocketAddress& address) {
  if (!address.ok()) return -1;
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd || ::connect(fd.get(), address.get(), address.size()) != 0) return -1;
  return fd.release();
}

// True when the other end of a connected socket runs as this user.
bool peer_is_this_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof(peer) &&
         peer.uid == ::getuid();
}

// A folder (not a link to one) of this user's that nobody else may enter or change.
bool is_private_folder(const QString& path) {
  struct stat info {};
  return !path.isEmpty() && QDir::isAbsolutePath(path) &&
         ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::getuid() && (info.st_mode & 0777) == 0700;
}

// A socket at `path` that only this user can reach: bound in a private folder beside it,
// closed to others, then moved into place, so nobody else can connect in between.
int bind_private(const QString& path) {
  const QFileInfo target(path);
  QByteArray folder = QFile::encodeName(target.absolutePath() + "/.tovu-XXXXXX");
  if (!::mkdtemp(folder.data())) return -1;
  const QString staged = QFile::decodeName(folder) + "/s";
  int fd = -1;
  const SocketAddress address(staged);
  if (address.ok()) {
    fd = stream_socket();
    // Listening before it moves into place, so a later start never finds it there unanswered.
    if (fd >= 0 &&
        (::bind(fd, address.get(), address.size()) != 0 || ::listen(fd, 8) != 0 ||
         ::chmod(QFile::encodeName(staged).constData(), S_IRUSR | S_IWUSR) != 0 ||
         ::rename(QFile::encodeName(staged).constData(), QFile::encodeName(path).constData()) !=
             0)) {
      ::close(fd);
      fd = -1;
    }
  }
  ::unlink(QFile::encodeName(staged).constData());
  ::rmdir(folder.constData());
  return fd;
}

}  // namespace

std::function<void(const QStringList&, const QString&)> take_later_starts(
    std::function<void(const QString& activation)> come_forward, FilesForPage& files) {
  return [come_forward = std::move(come_forward), &files](const QStringList& handed,
                                                          const QString& activation) {
    come_forward(activation);
    files.hand(handed);
  };
}

QString activation_token(const QByteArray& token) {
  if (token.isEmpty() || token.size() > kLongestActivationToken) return {};
  for (const char c : token) {
    if (c < 0x21 || c > 0x7e) return {};
  }
  return QString::fromLatin1(token);
}

void FilesForPage::hand(const QStringList& files) {
  if (files.isEmpty()) return;
  if (!taken_) {
    held_ += files;
    return;
  }
  Json paths = Json::array();
  for (const auto& file : files) paths.push_back(file.toStdString());
  send_(kOpenedFilesEvent, Json{{"paths", std::move(paths)}});
}

QStringList FilesForPage::take() {
  taken_ = true;
  return std::exchange(held_, {});
}

QString files_left_out_text(qsizetype left_out) {
  return left_out == 1
             ? QStringLiteral(
                   "Tovu is already open, but its window didn't take 1 of these files; open it "
                   "from there.")
             : QStringLiteral(
                   "Tovu is already open, but its window didn't take %1 of these files; open "
                   "them from there.")
                   .arg(left_out);
}

QString private_runtime_folder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (is_private_folder(runtime)) return QDir::cleanPath(runtime);
  // No runtime folder: one of this user's own in the shared temporary folder. Someone else
  // may have made that name first; then it is not used.
  const QString folder = QDir::cleanPath(QDir::tempPath() + QString("/tovu-%1").arg(::getuid()));
  if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) return {};
  return is_private_folder(folder) ? folder : QString();
}

QString instance_key(const QString& data_folder) {
  const QString folder = private_runtime_folder();
  if (folder.isEmpty()) return {};
  QByteArray digest =
      QCryptographicHash::hash(QDir::cleanPath(data_folder).toUtf8(), QCryptographicHash::Sha256)
          .toHex()
          .left(16);
  return folder + QString("/tovu-%1-%2.sock").arg(::getuid()).arg(QString::fromLatin1(digest));
}

SingleInstance::SingleInstance(QString key, std::chrono::milliseconds idle_limit,
                               std::chrono::milliseconds hand_over_limit)
    : name_(std::move(key)), idle_limit_(idle_limit), hand_over_limit_(hand_over_limit) {}

SingleInstance::~SingleInstance() {
  close();
}

// Takes the lock beside the socket without waiting and, holding it, puts this instance's
// socket in place (over one left by an instance that did not end cleanly). The lock is kept
// even when no socket can be had: this start is the first all the same, and a later one
// finds it held and opens no second window.
SingleInstance::Claim SingleInstance::claim_first() {
  // Open only while held.
  if (lock_ >= 0) return Claim::First;
  lock_ = ::open(QFile::encodeName(name_ + ".lock").constData(),
                 O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
  if (lock_ < 0) return Claim::Unguarded;
  if (::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
    const int why = errno;
    ::close(lock_);
    lock_ = -1;
    return why == EWOULDBLOCK || why == EINTR ? Claim::Taken : Claim::Unguarded;
  }
  listener_ = bind_private(name_);
  if (listener_ < 0) {
    ::unlink(QFile::encodeName(name_).constData());
    listener_ = bind_private(name_);
  }
  if (listener_ >= 0) ::fcntl(listener_, F_SETFL, ::fcntl(listener_, F_GETFL) | O_NONBLOCK);
  return Claim::First;
}

HandOver SingleInstance::hand_over_to_running(const QStringList& files,
                                              const QString& activation) {
  // The first start holds the lock from before its socket is in place until after it is
  // gone: a start that cannot take the lock waits a moment for the socket to answer. Every
  // step of the hand-over counts against the one time limit.
  const auto deadline = Clock::now() + hand_over_limit_;
  const SocketAddress address(name_);
  qsizetype carried = 0;
  const QByteArray message = hand_over_message(files, activation, carried, left_out_);
  while (true) {
    switch (claim_first()) {
      case Claim::First:
      case Claim::Unguarded:
        return HandOver::First;
      case Claim::Taken:
        break;
    }
    // A window that is not accepting (stopped, or its queue full) is tried again until the
    // time is up, never waited on.
    UniqueFd fd(connect_now(address));
    if (fd) {
      // Whoever answers there must be this user's: another's never hears this start's files.
      bool taken = false;
      if (peer_is_this_user(fd.get())) {
        // A window that stopped reading, or never answers, holds this start no longer than
        // its time; a window that let it go unheard closes without a word.
        const QByteArray answer =
            send_all_by(fd.get(), message, deadline) ? answer_by(fd.get(), deadline) : QByteArray();
        const bool tells = answer == kReadyToTell;
        if (tells || answer == kReady) {
          // The window takes the files on this word; one that says it took them has them.
          taken = ::send(fd.get(), kGo, length_of(kGo), MSG_NOSIGNAL | MSG_DONTWAIT) ==
                      length_of(kGo) &&
                  (!tells || answer_by(fd.get(), deadline) == kTaken);
        } else if (answer == kDone) {
          // A window of an earlier release, which came forward and took none of the files.
          taken = carried == 0;
        }
      }
      if (!taken) return HandOver::Unheard;
      return left_out_ > 0 ? HandOver::TakenInPart : HandOver::Taken;
    }
    // Held all along and never answering: a window runs that this start cannot reach. It
    // opens no second one on the same data.
    if (Clock::now() >= deadline) return HandOver::Unheard;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool SingleInstance::listen(
    std::function<void(const QStringList&, const QString&)> on_second_start) {
  notifier_.reset();
  if (claim_first() != Claim::First || listener_ < 0) return false;
  on_second_start_ = std::move(on_second_start);
  notifier_ = std::make_unique<QSocketNotifier>(listener_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { accept_waiting(); });
  return true;
}

void SingleInstance::let_go(QSocketNotifier* said) {
  if (said->parent() == nullptr) return;  // already let go, its deletion pending
  const int peer = static_cast<int>(said->socket());
  said->setEnabled(false);
  said->setParent(nullptr);
  said->deleteLater();
  ::close(peer);
}

// What a later start has said so far, and how far its hand-over has come.
struct SingleInstance::Hearing {
  QByteArray heard;
  // Where a list of today's form ends in `heard` (after the empty name that ends it), once
  // it is whole; how far `heard` was searched for that end.
  qsizetype list_end = -1;
  qsizetype searched = length_of(kHand);
  QStringList files;
  QString activation;
  // The start waits to hear "taken" once its files are.
  bool tell_taken = false;
  // "ready" said: the list waits for the start's "go".
  bool asked = false;
};

// What the window does with what a start has said so far (`ended`: nothing more can come),
// answering "ready" to a whole list of today's form. Take hands on `h.files`.
SingleInstance::Step SingleInstance::next_step(Hearing& h, bool ended, int peer) {
  const QByteArray& heard = h.heard;
  if (heard.startsWith(kHand)) {
    if (h.list_end < 0) {
      // The list ends at the first empty name: right after "hand", or two NULs in a row.
      const qsizetype head = length_of(kHand);
      const qsizetype at =
          heard.size() > head && heard[head] == '\0'
              ? head - 1
              : heard.indexOf(QByteArrayView("\0\0", 2), std::max(head, h.searched - 1));
      if (at < 0) {
        h.searched = heard.size();
        return ended || heard.size() > kLongestHandOver ? Step::LetGo : Step::Wait;
      }
      h.list_end = at + 2;
      const QByteArray names = heard.mid(head, h.list_end - 1 - head);
      h.files = named_files(names);
      h.activation = named_activation(names);
      h.tell_taken = names.startsWith(QByteArray(kTellTaken, length_of(kTellTaken) + 1));
    }
    const QByteArrayView after = QByteArrayView(heard).sliced(h.list_end);
    if (!h.asked) {
      // A start says nothing more until it is answered, and waits for the answer.
      if (!after.isEmpty() || ended) return Step::LetGo;
      const char* ready = h.tell_taken ? kReadyToTell : kReady;
      h.asked = ::send(peer, ready, length_of(ready), MSG_NOSIGNAL | MSG_DONTWAIT) ==
                length_of(ready);
      return h.asked ? Step::Wait : Step::LetGo;
    }
    if (after == QByteArrayView(kGo)) return Step::Take;
    return !ended && QByteArrayView(kGo).startsWith(after) ? Step::Wait : Step::LetGo;
  }
  // A start of an earlier release: its "open" list runs until it closes its side; anything
  // else is a focus.
  if (heard.isEmpty()) return ended ? Step::LetGo : Step::Wait;
  const bool opening = heard.startsWith(kOpen) ||
                       (!ended && (QByteArrayView(kOpen).startsWith(heard) ||
                                   QByteArrayView(kHand).startsWith(heard)));
  if (opening && !ended) return Step::Wait;
  if (heard.startsWith(kOpen) && heard.size() <= kLongestHandOver) {
    h.files = named_files(heard.mid(length_of(kOpen)));
  }
  return Step::Take;
}

void SingleInstance::hear(QSocketNotifier* said, Hearing& h) {
  const int peer = static_cast<int>(said->socket());
  bool ended = false;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::recv(peer, chunk, sizeof(chunk), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) break;
    if (got <= 0) {
      ended = true;
      break;
    }
    // Past the limit only the first line counts.
    if (h.heard.size() <= kLongestHandOver) h.heard.append(chunk, got);
  }
  switch (next_step(h, ended, peer)) {
    case Step::Wait:
      return;
    case Step::Take:
      on_second_start_(h.files, h.activation);
      // A start of an earlier release waits for this; today's waits to hear that its files
      // were taken, and the release before's has already gone.
      if (!h.asked) (void)::send(peer, kDone, length_of(kDone), MSG_NOSIGNAL);
      if (h.tell_taken) (void)::send(peer, kTaken, length_of(kTaken), MSG_NOSIGNAL | MSG_DONTWAIT);
      break;
    case Step::LetGo:
      break;
  }
  let_go(said);
}

void SingleInstance::accept_waiting() {
  for (;;) {
    int peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (peer < 0) return;
    // Only this user's starts are heard, and only so many at once: each holds a descriptor.
    if (!peer_is_this_user(peer) ||
        notifier_->findChildren<QSocketNotifier*>(Qt::FindDirectChildrenOnly).size() >=
            kMostWaitingStarts) {
      ::close(peer);
      continue;
    }
    // A later start says its list at once; the answers wait for it without holding up the
    // window, and whoever connects and stays silent, or does not confirm, is let go soon.
    auto* said = new QSocketNotifier(peer, QSocketNotifier::Read, notifier_.get());
    auto hearing = std::make_shared<Hearing>();
    QTimer::singleShot(idle_limit_, said, [this, said, peer, hearing] {
      if (said->parent() == nullptr) return;  // already let go, its descriptor closed
      if (!hearing->asked) {
        let_go(said);
        return;
      }
      // Closed to the start first: a "go" it said before is heard now, one it says after
      // fails on its side, so the start learns its files were not taken.
      ::shutdown(peer, SHUT_RD);
      hear(said, *hearing);
    });
    QObject::connect(said, &QSocketNotifier::activated, said,
                     [this, said, hearing] { hear(said, *hearing); });
  }
}

void SingleInstance::stop_taking() {
  if (!notifier_) return;
  notifier_->setEnabled(false);
  for (auto* said : notifier_->findChildren<QSocketNotifier*>(Qt::FindDirectChildrenOnly)) {
    let_go(said);
  }
}

void SingleInstance::close() {
  if (notifier_) {
    // Peers still waiting to be heard are let go with the listener.
    for (auto* said : notifier_->findChildren<QSocketNotifier*>(Qt::FindDirectChildrenOnly)) {
      ::close(static_cast<int>(said->socket()));
    }
  }
  notifier_.reset();
  if (listener_ >= 0) {
    ::close(listener_);
    listener_ = -1;
    ::unlink(QFile::encodeName(name_).constData());
  }
  // The socket is gone before the lock is let go, so the next first start finds no stale one.
  if (lock_ >= 0) {
    ::close(lock_);
    lock_ = -1;
  }
}

QStringList files_from_arguments(int argc, char** argv) {
  QStringList files;
  for (int i = 1; i < argc; ++i) {
    QString argument = QFile::decodeName(argv[i]);
    if (argument.isEmpty() || argument.startsWith(u'-')) continue;
    // An address: only a file:// one names a file here.
    static const QRegularExpression address(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (address.match(argument).hasMatch()) {
      QUrl url(argument);
      if (url.isLocalFile()) files.push_back(QDir::cleanPath(url.toLocalFile()));
      continue;
    }
    files.push_back(QDir::cleanPath(QFileInfo(argument).absoluteFilePath()));
  }
  return files;
}

}  // namespace tovu::shell
