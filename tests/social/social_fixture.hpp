#pragma once
// The social commands against a stand-in for the maker's server on 127.0.0.1.
#include "../account/account_fixture.hpp"
#include "social/commands.hpp"
#include "social/connections.hpp"

namespace tovu::testing {

class SocialTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    register_social_commands(app_.dispatcher);
  }
  // Whether the request went to the path under the AI server's app base.
  static bool to_app(const MockRequest& r, const std::string& path) {
    const std::string p = r.path();
    return p.starts_with("/app/") && p.ends_with(path);
  }
  std::optional<std::string> stored(const std::string& key) {
    return store_->read(key + "-sign-in");
  }
  void put(const std::string& key, const PlatformSignIn& sign_in) {
    store_->write(key + "-sign-in", sign_in_json(sign_in));
  }
};

inline constexpr int64_t kDayMs = 86'400'000;

}  // namespace tovu::testing
