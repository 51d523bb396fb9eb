#pragma once
// The account commands against a stand-in for the maker's server on 127.0.0.1, which serves
// both the AI server's and the web site's paths, with a desktop that records what it opens.
#include <functional>
#include <mutex>

#include "../settings/fake_credentials.hpp"
#include "account/commands.hpp"
#include "account/sign_in.hpp"
#include "lib/contract.hpp"
#include "settings/keys.hpp"
#include "support/engine_fixture.hpp"
#include "support/mock_server.hpp"

namespace tovu::testing {

// Records every address it is asked to open; `on_open` stands in for the browser.
struct BrowserDesktop : Desktop {
  std::optional<std::string> open(const std::string& target) override {
    {
      std::lock_guard lock(mutex);
      opened.push_back(target);
    }
    if (on_open) on_open(target);
    return failure;
  }
  std::optional<std::string> reveal(const std::filesystem::path&, bool) override { return {}; }
  bool taskbar_light() override { return false; }
  std::vector<std::string> opened_now() {
    std::lock_guard lock(mutex);
    return opened;
  }
  std::function<void(const std::string&)> on_open;
  std::optional<std::string> failure;
  std::mutex mutex;
  std::vector<std::string> opened;
};

// Browser sign-ins that ask the stand-in server often and give up soon.
inline constexpr SignInTimings kFast{std::chrono::milliseconds(20), std::chrono::seconds(20),
                                     std::chrono::seconds(2)};

// The value of `key` in a query text ("a=1&b=2"), or empty.
inline std::string query_value(const std::string& text, const std::string& key) {
  size_t at = text.find(key + "=");
  if (at == std::string::npos) return "";
  at += key.size() + 1;
  return text.substr(at, text.find('&', at) - at);
}

inline std::string pass_with(char fill) {
  return contract().ai_pass_prefix + std::string(32, fill);
}

class AccountTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    app_.desktop = desktop_;
    register_account_commands(app_.dispatcher);
  }
  // Serves the maker's server with `handler` from now on.
  void serve(MockServer::Handler handler) {
    server_ = std::make_unique<MockServer>(std::move(handler));
    env_.set("TOVU_AI_SERVER_URL", server_->origin());
    env_.set("TOVU_WEB_SITE_URL", server_->origin() + "/site");
  }
  Answer call(const std::string& name, const Json& args = Json::object()) {
    CallContext context{app_, sink_, nullptr, name};
    return run_command(*app_.dispatcher.find(name), context, args);
  }
  std::string error(const std::string& name, const Json& args = Json::object()) {
    Answer a = call(name, args);
    EXPECT_FALSE(a.ok) << name << " " << args;
    return a.error;
  }
  std::optional<std::string> stored_pass() { return store_->read(kAiPassEntry); }

  std::shared_ptr<BrowserDesktop> desktop_ = std::make_shared<BrowserDesktop>();
  std::unique_ptr<MockServer> server_;
};

}  // namespace tovu::testing
