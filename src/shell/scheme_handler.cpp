#include "shell/scheme_handler.hpp"

#include <QBuffer>
#include <QPointer>
#include <QTimer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "shell/asset_table.hpp"

namespace tovu::shell {

void register_app_scheme() {
  QWebEngineUrlScheme scheme(kScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

std::string with_security_policy(const std::string& html, const std::string& policy) {
  std::string meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" + policy + "\">";
  auto head = html.find("<head>");
  if (head == std::string::npos) return meta + html;
  std::string out = html;
  out.insert(head + 6, meta);
  return out;
}

// The handler, for as long as it lives, to which a thread that opened a local file hands the
// answer: the window's thread replies to the request.
struct AppSchemeHandler::Answers {
  std::mutex mutex;
  QObject* handler = nullptr;
};

AppSchemeHandler::AppSchemeHandler(std::shared_ptr<WindowGrants> grants,
                                   std::string content_security_policy, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent),
      grants_(std::move(grants)),
      csp_(std::move(content_security_policy)),
      answers_(std::make_shared<Answers>()) {
  answers_->handler = this;
}

AppSchemeHandler::~AppSchemeHandler() {
  std::lock_guard lock(answers_->mutex);
  answers_->handler = nullptr;
}

void AppSchemeHandler::await_grants(std::shared_future<void> granted) {
  granted_ = std::move(granted);
}

namespace {

// How long a local file asked for waits for the start-up's grants.
constexpr std::chrono::seconds kGrantsAwaited{10};

// Closes the file on a thread of its own: closing a file on a drive that stopped answering
// waits for the drive (an exFAT stick's driver, say, answers a close only once it answers
// again), and that wait must not be the window's.
void close_on_own_thread(UniqueFd fd) {
  if (!fd) return;
  try {
    std::thread([fd = std::move(fd)] {}).detach();
  } catch (const std::system_error&) {
    // No thread to close it on: closed here.
  }
}

// A file opened for a request, closed on a thread of its own unless it is taken.
struct OpenedForRequest {
  std::optional<ServedFile> served;
  ~OpenedForRequest() {
    if (served) close_on_own_thread(std::move(served->file.fd));
  }
};

// An open file whose bytes are read on a thread of their own, a piece at a time: a drive that
// stops answering holds up that thread, never the web engine's threads that ask for the bytes
// (and with them the window). A piece not there yet is answered with no bytes, and readyRead
// follows once it is.
class DriveFile : public QIODevice {
 public:
  explicit DriveFile(OpenedFile file) : state_(std::make_shared<State>()) {
    state_->fd = std::move(file.fd);
    state_->size = static_cast<qint64>(file.size);
    state_->device = this;
  }
  ~DriveFile() override {
    std::lock_guard lock(state_->mutex);
    state_->device = nullptr;
  }
  bool isSequential() const override { return false; }
  qint64 size() const override { return state_->size; }
  bool atEnd() const override { return pos() >= state_->size; }
  qint64 bytesAvailable() const override {
    std::lock_guard lock(state_->mutex);
    return state_->held_from(pos());
  }

 protected:
  qint64 readData(char* data, qint64 most) override {
    const qint64 at = pos();
    std::lock_guard lock(state_->mutex);
    if (state_->failed) return -1;
    if (qint64 held = std::min(state_->held_from(at), most); held > 0) {
      std::memcpy(data, state_->bytes.data() + (at - state_->start), static_cast<size_t>(held));
      return held;
    }
    if (at < state_->size && !state_->reading) {
      state_->reading = true;
      std::thread([state = state_, at] { state->read_piece(at); }).detach();
    }
    return 0;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  static constexpr size_t kPiece = 512 * 1024;
  struct State {
    std::mutex mutex;
    UniqueFd fd;
    qint64 size = 0;
    qint64 start = 0;  // where the piece held begins
    std::string bytes;
    bool reading = false;
    bool failed = false;
    QIODevice* device = nullptr;  // none once the device is gone

    // Whichever of the device (on the window's thread) and its reading thread lets go of the
    // file last, it is closed on a thread of its own.
    ~State() { close_on_own_thread(std::move(fd)); }

    qint64 held_from(qint64 at) const {
      const qint64 end = start + static_cast<qint64>(bytes.size());
      return at >= start && at < end ? end - at : 0;
    }
    void read_piece(qint64 at) {
      // No further than the size the request was answered with, should the file grow.
      std::string piece(static_cast<size_t>(std::min<qint64>(kPiece, size - at)), '\0');
      ssize_t got;
      do {
        got = ::pread(fd.get(), piece.data(), piece.size(), at);
      } while (got < 0 && errno == EINTR);
      std::lock_guard lock(mutex);
      reading = false;
      // A file that ends before its size, or cannot be read, fails the request.
      if (got <= 0) {
        failed = true;
      } else {
        piece.resize(static_cast<size_t>(got));
        start = at;
        bytes = std::move(piece);
      }
      if (device) {
        QMetaObject::invokeMethod(
            device, [to = device] { Q_EMIT to->readyRead(); }, Qt::QueuedConnection);
      }
    }
  };
  std::shared_ptr<State> state_;
};

void answer(QWebEngineUrlRequestJob* job, std::optional<ServedFile> served) {
  if (!served) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  auto* file = new DriveFile(std::move(served->file));
  file->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  QObject::connect(job, &QObject::destroyed, file, &QObject::deleteLater);
  // A seekable file of known size lets the engine answer byte ranges (video seeking) itself.
  job->reply(QByteArray::fromStdString(served->type), file);
}

}  // namespace

void AppSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (job->requestMethod() != "GET" || url.host() != QLatin1String(kHost)) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  const std::string path = url.path(QUrl::FullyEncoded).toStdString();

  if (path.rfind(kLocalPrefix, 0) == 0) {
    // The file served is the one checked: opened once, and handed over as it is open. It is
    // looked for on a thread of its own, so that a drive that stops answering holds up that
    // thread only, never the window's (nor its closing: the thread is not waited for).
    std::thread([grants = grants_, answers = answers_, granted = granted_, path,
                 asked = QPointer<QWebEngineUrlRequestJob>(job)] {
      if (granted.valid()) granted.wait_for(kGrantsAwaited);
      auto opened = std::make_shared<OpenedForRequest>();
      opened->served = grants->open(path);
      std::lock_guard lock(answers->mutex);
      if (!answers->handler) return;
      QMetaObject::invokeMethod(
          answers->handler,
          [asked, opened] {
            if (asked) answer(asked, std::exchange(opened->served, std::nullopt));
          },
          Qt::QueuedConnection);
    }).detach();
    return;
  }

  auto asset = find_asset(path == "/" ? std::string_view("/index.html") : std::string_view(path));
  if (!asset) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  std::string bytes = std::move(asset->bytes);
  const bool page = asset->content_type.rfind("text/html", 0) == 0;
  if (page) bytes = with_security_policy(bytes, csp_);
  auto* buffer = new QBuffer;
  buffer->setData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  buffer->open(QIODevice::ReadOnly);
  QObject::connect(job, &QObject::destroyed, buffer, &QObject::deleteLater);
  job->reply(QByteArray::fromStdString(asset->content_type), buffer);
  if (page && after_first_page) {
    QTimer::singleShot(0, this, std::exchange(after_first_page, nullptr));
  }
}

}  // namespace tovu::shell
