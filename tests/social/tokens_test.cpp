/*
 * Checks how get_platform_token hands out a stored YouTube token, renewing it through the AI
 * server when it is about to expire. The stored record is the shared state: a renewal reads it,
 * waits for the server and must then decide whether the answer still fits what is stored. The
 * tests cover when a renewal starts, which answers change or remove the record, callers that
 * arrive together, and a record that changes during the wait.
 */
#include "social/tokens.hpp"

#include <gtest/gtest.h>

#include <future>

#include "command/command.hpp"
#include "account/ai_server.hpp"
#include "social_fixture.hpp"

namespace tovu {
namespace {

using namespace std::chrono_literals;
using testing::json_answer;
using testing::kDayMs;
using testing::MockRequest;
using testing::MockResponse;

class Tokens : public testing::SocialTest {
 protected:
  // Gives the access token or the error's sentence as one string, so a test can compare either.
  std::string token(const std::string& key) {
    try {
      return get_platform_token(app_, key).access_token;
    } catch (const CommandError& e) {
      return e.what();
    }
  }
  // Counts the renewal requests the server got; to_app's bool adds 0 or 1.
  size_t renewals() {
    size_t n = 0;
    for (const auto& r : server_->requests()) n += to_app(r, "/connect/youtube/refresh");
    return n;
  }
};

TEST_F(Tokens, RenewsOnlyWithinTheMarginAndKeepsWhatTheAnswerLeavesOut) {
  serve([](const MockRequest& r) {
    EXPECT_EQ(r.body, R"({"refreshToken":"rt-old"})");
    EXPECT_FALSE(r.header("x-api-key"));
    return json_answer(200, R"({"accessToken":"fresh","expiresAt":4102444800000,"refreshToken":""})");
  });
  const int64_t now = get_unix_time_ms();
  // Expires a minute beyond the margin, so the stored token is used without a request.
  put("youtube", {"kept", now + kRenewalMarginMs + 60'000, "rt-old", "chan", "Ann"});
  EXPECT_EQ(token("youtube"), "kept");
  EXPECT_EQ(renewals(), 0u);

  // Expires exactly at the margin, which already counts as due.
  put("youtube", {"old", now + kRenewalMarginMs, "rt-old", "chan", "Ann"});
  EXPECT_EQ(token("youtube"), "fresh");
  EXPECT_EQ(stored("youtube"), sign_in_json({"fresh", 4102444800000, "rt-old", "chan", "Ann"}))
      << "an empty refresh token keeps the old one; member and name stay";

  // An expiry of 0 is long past and forces a renewal. This time the answer brings a refresh token,
  // which must replace the old one.
  put("youtube", {"old", 0, "rt-old", "chan", "Ann"});
  serve([](const MockRequest&) {
    return json_answer(200, R"({"accessToken":"fresh","expiresAt":5,"refreshToken":"rt-new"})");
  });
  EXPECT_EQ(token("youtube"), "fresh");
  EXPECT_EQ(read_sign_in(*stored("youtube"))->refresh_token, "rt-new");
}

TEST_F(Tokens, RefusalsLeaveTheRecordUnlessSignedOut) {
  const PlatformSignIn expired{"old", 0, "rt", "m", "Ann"};
  const std::string cant = "YouTube couldn't renew Tovu's sign-in. Try again.";
  // An answer needs an access token and a whole number as expiry; anything else gets the general
  // sentence. The server's own error text is shown if there is one. The record goes only when
  // signedOut is the boolean true: the string "true" leaves it, and so does a bare 401.
  struct Case {
    MockResponse answer;
    std::string sentence;
    bool forgotten;
  } cases[] = {
      {json_answer(200, R"({"accessToken":"a","expiresAt":"5"})"), cant, false},
      {json_answer(200, R"({"accessToken":"a","expiresAt":1.5})"), cant, false},
      {json_answer(200, R"({"expiresAt":5})"), cant, false},
      {json_answer(401, R"({"error":"Connect YouTube again."})"), "Connect YouTube again.", false},
      {json_answer(401, R"({"signedOut":"true"})"), cant, false},
      {MockResponse{502, "<html>", {}, {}}, cant, false},
      {json_answer(401, R"({"signedOut":true,"error":"Signed out."})"), "Signed out.", true},
      {json_answer(401, R"({"signedOut":true})"), cant, true},
  };
  for (const auto& c : cases) {
    // Stored anew for each row, because a signed-out answer removes it.
    put("youtube", expired);
    serve([&](const MockRequest&) { return c.answer; });
    EXPECT_EQ(token("youtube"), c.sentence) << c.answer.body;
    EXPECT_EQ(stored("youtube").has_value(), !c.forgotten) << c.answer.body;
    if (!c.forgotten) {
      EXPECT_EQ(stored("youtube"), sign_in_json(expired));
    }
  }
  // Depends on the last row of the table being one that signs out.
  EXPECT_EQ(token("youtube"), "YouTube isn't connected. Connect it in Settings → Posting.")
      << "the last answer signed the platform out";

  // With no refresh token there is nothing to renew with, so the user is asked to connect again.
  put("youtube", {"old", 0, std::nullopt, "m", "Ann"});
  EXPECT_EQ(token("youtube"),
            "Your YouTube sign-in has expired. Connect it again in Settings → Posting.");
  put("youtube", expired);
  env_.set("TOVU_AI_SERVER_URL", testing::closed_origin());
  EXPECT_EQ(token("youtube"), kServerUnreachable);
  EXPECT_EQ(token("Youtube"), kUnknownPlatform);
}

TEST_F(Tokens, ConcurrentCallersShareOneRenewal) {
  serve([](const MockRequest&) {
    MockResponse answer = json_answer(200, R"({"accessToken":"fresh","expiresAt":4102444800000})");
    // Holds the first renewal open long enough for the second caller to arrive while it is still
    // running.
    answer.delay = 200ms;
    return answer;
  });
  put("youtube", {"old", 0, "rt", "m", "Ann"});
  auto first = std::async(std::launch::async, [&] { return token("youtube"); });
  auto second = std::async(std::launch::async, [&] { return token("youtube"); });
  EXPECT_EQ(first.get(), "fresh");
  EXPECT_EQ(second.get(), "fresh");
  EXPECT_EQ(renewals(), 1u);
}

// The renewal request waits at the stand-in server until the test has made its change.
TEST_F(Tokens, ARenewalKeepsWhatChangedWhileItWaited) {
  // What decides is the member: "other" belongs to m2, so its token must not be handed to a caller
  // who began with m. "elsewhere" has the same member m, so its newer token is simply used.
  const PlatformSignIn expired{"old", 0, "rt", "m", "Ann"};
  const PlatformSignIn other{"new", 4102444800000, "rt-2", "m2", "Bob"};
  const PlatformSignIn elsewhere{"theirs", 4102444800000, "rt-3", "m", "Ann"};
  const std::string renewed = R"({"accessToken":"fresh","expiresAt":4102444800000})";
  struct Case {
    const char* what;
    std::string answer;
    std::optional<PlatformSignIn> meanwhile;  // none: disconnected meanwhile
    std::string result;
  } cases[] = {
      {"disconnected", renewed, std::nullopt,
       "YouTube isn't connected. Connect it in Settings → Posting."},
      {"connected to another account", renewed, other,
       "Your YouTube sign-in changed meanwhile. Try again."},
      {"renewed by another window", renewed, elsewhere, "theirs"},
      {"signed out by the server after a new connect", R"({"signedOut":true})", other,
       "YouTube couldn't renew Tovu's sign-in. Try again."},
  };
  for (const auto& c : cases) {
    // New promises for each row, since a promise can be set only once. "arrived" tells the test
    // that the renewal is waiting, and "go" lets the server answer.
    std::promise<void> arrived, go;
    auto go_signal = go.get_future();
    serve([&](const MockRequest&) {
      arrived.set_value();
      // The limit lets the request end even if the test stops early at the ASSERT below; otherwise
      // the async result would block for good when it is destroyed.
      go_signal.wait_for(10s);
      return json_answer(c.answer.find("signedOut") != std::string::npos ? 401 : 200, c.answer);
    });
    put("youtube", expired);
    auto result = std::async(std::launch::async, [&] { return token("youtube"); });
    // The record may change only after the request has arrived. Earlier, the caller could read the
    // new record and never start a renewal.
    ASSERT_EQ(arrived.get_future().wait_for(10s), std::future_status::ready) << c.what;
    if (c.meanwhile) {
      put("youtube", *c.meanwhile);
    } else {
      disconnect_platform(app_, "youtube");
    }
    go.set_value();
    EXPECT_EQ(result.get(), c.result) << c.what;
    // The change made meanwhile must survive untouched: a late answer neither writes over the new
    // record, nor brings back a removed one, nor removes a new one by signing out.
    EXPECT_EQ(stored("youtube"),
              c.meanwhile ? std::optional(sign_in_json(*c.meanwhile)) : std::nullopt)
        << c.what;
  }
}

}  // namespace
}  // namespace tovu
