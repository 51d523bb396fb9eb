#include "shell/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

namespace tovu::shell {

namespace {

// A later start says "focus\n", or "open\n" and then its files, each path ended by a NUL,
// and closes its side. A window that only knows "focus" reads the first line and comes
// forward all the same.
constexpr char kFocus[] = "focus\n";
constexpr char kOpen[] = "open\n";
constexpr char kDone[] = "ok\n";
// What a hand-over may say at most: more is taken as a plain "focus".
constexpr qsizetype kLongestHandOver = 1 << 20;
constexpr qsizetype kMostFiles = 1000;

QByteArray hand_over_message(const QStringList& files) {
  if (files.isEmpty()) return kFocus;
  QByteArray message(kOpen);
  qsizetype count = 0;
  for (const auto& file : files) {
    QByteArray name = QFile::encodeName(file);
    if (name.isEmpty() || name.contains('\0') || !QDir::isAbsolutePath(file)) continue;
    if (message.size() + name.size() + 1 > kLongestHandOver || ++count > kMostFiles) break;
    message += name;
    message += '\0';
  }
  return message;
}

// The files of a complete "open" message, each ended by a NUL; none for anything else.
QStringList handed_files(const QByteArray& message) {
  QStringList files;
  if (!message.startsWith(kOpen)) return files;
  QList<QByteArray> names = message.mid(sizeof(kOpen) - 1).split('\0');
  names.removeLast();  // what follows the last NUL: nothing, or a name cut short
  for (const auto& name : names) {
    if (name.isEmpty() || files.size() >= kMostFiles) continue;
    QString file = QFile::decodeName(name);
    if (QDir::isAbsolutePath(file)) files.push_back(QDir::cleanPath(file));
  }
  return files;
}

bool send_all(int fd, const QByteArray& bytes) {
  qsizetype sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent),
                       MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += n;
  }
  return true;
}

std::optional<sockaddr_un> address_of(const QString& path) {
  const QByteArray bytes = QFile::encodeName(path);
  sockaddr_un address{};
  if (bytes.isEmpty() || static_cast<size_t>(bytes.size()) >= sizeof(address.sun_path)) {
    return std::nullopt;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
  return address;
}

int stream_socket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0); }

// Waits up to `ms` for `events` on `fd`.
bool wait_for(int fd, short events, int ms) {
  pollfd one{fd, events, 0};
  int ready;
  do {
    ready = ::poll(&one, 1, ms);
  } while (ready < 0 && errno == EINTR);
  return ready == 1 && (one.revents & events);
}

// A socket at `path` that only this user can reach: bound in a private folder beside it,
// closed to others, then moved into place, so nobody else can connect in between.
int bind_private(const QString& path) {
  const QFileInfo target(path);
  QByteArray folder = QFile::encodeName(target.absolutePath() + "/.tovu-XXXXXX");
  if (!::mkdtemp(folder.data())) return -1;
  const QString staged = QFile::decodeName(folder) + "/s";
  int fd = -1;
  auto address = address_of(staged);
  if (address) {
    fd = stream_socket();
    // Listening before it moves into place, so a later start never finds it there unanswered.
    if (fd >= 0 && (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0 ||
                    ::listen(fd, 8) != 0 ||
                    ::chmod(QFile::encodeName(staged).constData(), S_IRUSR | S_IWUSR) != 0 ||
                    ::rename(QFile::encodeName(staged).constData(), QFile::encodeName(path).constData()) != 0)) {
      ::close(fd);
      fd = -1;
    }
  }
  ::unlink(QFile::encodeName(staged).constData());
  ::rmdir(folder.constData());
  return fd;
}

}  // namespace

std::function<void(const QStringList&)> take_later_starts(
    std::function<void()> come_forward,
    std::function<void(const std::string&, const Json&)> send) {
  return [come_forward = std::move(come_forward), send = std::move(send)](const QStringList& files) {
    come_forward();
    if (files.isEmpty()) return;
    Json paths = Json::array();
    for (const auto& file : files) paths.push_back(file.toStdString());
    send(kOpenedFilesEvent, Json{{"paths", std::move(paths)}});
  };
}

QString instance_key(const QString& data_folder) {
  QByteArray digest = QCryptographicHash::hash(QDir::cleanPath(data_folder).toUtf8(),
                                               QCryptographicHash::Sha256)
                          .toHex()
                          .left(16);
  QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::tempPath();
  return folder + QString("/tovu-%1-%2.sock").arg(::getuid()).arg(QString::fromLatin1(digest));
}

SingleInstance::SingleInstance(QString key) : name_(std::move(key)) {}

SingleInstance::~SingleInstance() { close(); }

bool SingleInstance::hand_over_to_running(const QStringList& files) {
  auto address = address_of(name_);
  if (!address) return false;
  int fd = stream_socket();
  if (fd < 0) return false;
  bool handed = false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0) {
    // A window that stopped reading does not hold this start for long.
    timeval limit{3, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    handed = send_all(fd, hand_over_message(files));
    ::shutdown(fd, SHUT_WR);
    // The running instance answers once it has acted, so the hand-over is known to be taken.
    char answer[8];
    if (handed && wait_for(fd, POLLIN, 3000)) (void)::recv(fd, answer, sizeof(answer), 0);
  }
  ::close(fd);
  return handed;
}

bool SingleInstance::listen(std::function<void(const QStringList&)> on_second_start) {
  close();
  listener_ = bind_private(name_);
  if (listener_ < 0) {
    // A socket left by an instance that did not end cleanly: nobody answered on it.
    ::unlink(QFile::encodeName(name_).constData());
    listener_ = bind_private(name_);
  }
  if (listener_ < 0) return false;
  ::fcntl(listener_, F_SETFL, ::fcntl(listener_, F_GETFL) | O_NONBLOCK);
  on_second_start_ = std::move(on_second_start);
  notifier_ = std::make_unique<QSocketNotifier>(listener_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { accept_waiting(); });
  return true;
}

void SingleInstance::accept_waiting() {
  for (;;) {
    int peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (peer < 0) return;
    // A later start writes its message at once and closes its side; the answer waits for it
    // without holding up the window, and whoever connects and says nothing is let go at the
    // next close.
    auto* said = new QSocketNotifier(peer, QSocketNotifier::Read, notifier_.get());
    auto heard = std::make_shared<QByteArray>();
    QObject::connect(said, &QSocketNotifier::activated, said, [this, said, peer, heard] {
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
        if (heard->size() <= kLongestHandOver) heard->append(chunk, got);
      }
      const QByteArray open(kOpen);
      const bool opening = heard->startsWith(open) || (!ended && open.startsWith(*heard));
      if (opening && !ended) return;  // the rest of the files is still coming
      if (!heard->isEmpty()) {
        on_second_start_(heard->size() <= kLongestHandOver ? handed_files(*heard) : QStringList{});
        (void)::send(peer, kDone, sizeof(kDone) - 1, MSG_NOSIGNAL);
      }
      said->setEnabled(false);
      said->setParent(nullptr);
      said->deleteLater();
      ::close(peer);
    });
  }
}

void SingleInstance::close() {
  if (notifier_) {
    // Peers still waiting to be heard are let go with the listener.
    for (auto* said : notifier_->findChildren<QSocketNotifier*>()) ::close(static_cast<int>(said->socket()));
  }
  notifier_.reset();
  if (listener_ >= 0) {
    ::close(listener_);
    listener_ = -1;
    ::unlink(QFile::encodeName(name_).constData());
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
