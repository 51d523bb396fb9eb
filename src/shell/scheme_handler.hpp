#pragma once
// The app:// scheme: the embedded interface under app://tovu/, and granted local files
// under app://tovu/local/<absolute path>. Everything else is not found or refused.
#include <QWebEngineUrlSchemeHandler>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "shell/local_files.hpp"

namespace tovu::shell {

inline constexpr const char* kScheme = "app";
inline constexpr const char* kHost = "tovu";

// Registers the scheme with the web engine; must run before the application object exists.
void register_app_scheme();

class AppSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  AppSchemeHandler(std::shared_ptr<WindowGrants> grants, std::string content_security_policy,
                   QObject* parent = nullptr);
  ~AppSchemeHandler() override;
  void requestStarted(QWebEngineUrlRequestJob* job) override;

  // Local files asked for before `granted` is ready wait for it, for a while at most.
  void await_grants(std::shared_future<void> granted);

  // Run once, from the event loop, after the page's document has first been answered.
  std::function<void()> after_first_page;

 private:
  struct Answers;  // where a local file opened on a thread of its own is answered from
  std::shared_ptr<WindowGrants> grants_;
  std::string csp_;
  std::shared_ptr<Answers> answers_;
  std::shared_future<void> granted_;
};

// The page's HTML with the security policy placed first in its head.
std::string with_security_policy(const std::string& html, const std::string& policy);

}  // namespace tovu::shell
