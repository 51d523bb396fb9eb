#include "shell/scheme_handler.hpp"

#include <QBuffer>
#include <QFile>
#include <QTimer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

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

AppSchemeHandler::AppSchemeHandler(std::shared_ptr<WindowGrants> grants,
                                   std::string content_security_policy, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent),
      grants_(std::move(grants)),
      csp_(std::move(content_security_policy)) {}

void AppSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (job->requestMethod() != "GET" || url.host() != QLatin1String(kHost)) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  const std::string path = url.path(QUrl::FullyEncoded).toStdString();

  if (path.rfind(kLocalPrefix, 0) == 0) {
    // The file served is the one checked: opened once, and handed over as it is open.
    auto served = grants_->open(path);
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
