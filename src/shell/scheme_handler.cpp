#include "shell/scheme_handler.hpp"

#include <QBuffer>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <chrono>
#include <mutex>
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

void answer(QWebEngineUrlRequestJob* job, std::optional<ServedFile> served) {
  if (!served) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  auto* file = new QFile;
  if (!file->open(served->file.fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    delete file;
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  served->file.fd.release();
  QObject::connect(job, &QObject::destroyed, file, &QObject::deleteLater);
  // An open, seekable file lets the engine answer byte ranges (video seeking) itself.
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
      auto served = std::make_shared<std::optional<ServedFile>>(grants->open(path));
      std::lock_guard lock(answers->mutex);
      if (!answers->handler) return;
      QMetaObject::invokeMethod(
          answers->handler,
          [asked, served] {
            if (asked) answer(asked, std::move(*served));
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
