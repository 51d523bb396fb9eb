#include "social/connections.hpp"

#include <gtest/gtest.h>

#include <future>

#include "command/command.hpp"
#include "command/sign_in_waits.hpp"
#include "lib/digest.hpp"
#include "net/http_client.hpp"
#include "net/loopback_listener.hpp"
#include "account/ai_server.hpp"
#include "social_fixture.hpp"

namespace tovu {
namespace {

using namespace std::chrono_literals;
using testing::json_answer;
using testing::kDayMs;
using testing::MockRequest;
using testing::MockResponse;

using testing::kFast;
using testing::query_value;

class Connections : public testing::SocialTest {
 protected:
  // Gives back either the compact JSON of the new record or the text of the CommandError, so one
  // string comparison covers success and failure. Another kind of exception is not caught and
  // fails the test.
  std::string connect(const std::string& key, SignInTimings timings = kFast) {
    try {
      return to_compact(write_record(connect_platform(app_, key, timings)));
    } catch (const CommandError& e) {
      return e.what();
    }
  }
};

TEST_F(Connections, ConnectProvesTheBrowserReturnAndStoresTheRecord) {
  const std::string release(64, 'e');
  std::string check;
  desktop_->on_open = [&](const std::string& page) {
    check = query_value(page, "check");
    testing::raw_get(static_cast<uint16_t>(std::stoi(query_value(page, "port"))),
                     "/tovu-connect?state=" + query_value(page, "state") + "&release=" + release);
  };
  // Twenty years ahead, beyond the ten-year mark that the list check below relies on.
  const int64_t far = get_unix_time_ms() + 20 * 365 * kDayMs;
  serve([&](const MockRequest& r) {
    if (!to_app(r, "/connect/tiktok/finish")) return MockResponse{404, "", {}, {}};
    Json body = Json::parse(r.body);
    // A null release means the browser hasn't returned yet; 202 tells the app to keep asking.
    if (body["release"].is_null()) return MockResponse{202, "", {}, {}};
    // The page address carried only the SHA-256 of the secret, and the secret itself comes here in
    // the finishing request. Hashing it again must give the same check, which ties the opened page
    // to the app that is asking.
    if (body["release"] != release || sha256_hex(body["secret"].get<std::string>()) != check) {
      return json_answer(400, R"({"error":"The check failed."})");
    }
    // The "extra" field is there to be dropped: the stored record below holds only the token, the
    // expiry, the member id and the name.
    return json_answer(200, Json{{"name", "Ann"},
                                 {"accessToken", "at-1"},
                                 {"memberId", "m-1"},
                                 {"expiresAt", far},
                                 {"extra", 1}}
                                .dump());
  });

  EXPECT_EQ(connect("tiktok"),
            to_compact(Json{{"platform", "tiktok"}, {"name", "Ann"}, {"expiresAt", far},
                            {"renews", false}}));
  EXPECT_EQ(stored("tiktok"),
            R"({"accessToken":"at-1","expiresAt":)" + std::to_string(far) +
                R"(,"memberId":"m-1","name":"Ann"})");
  auto opened = desktop_->opened_now();
  ASSERT_EQ(opened.size(), 1u);
  std::string state = query_value(opened[0], "state");
  // The whole address is compared, so a further parameter on the page, such as the secret, would
  // fail here.
  EXPECT_EQ(opened[0], server_->origin() + "/site/connect/tiktok?state=" + state +
                           "&check=" + check + "&port=" + query_value(opened[0], "port"));

  // Lists run in table order whatever the connect order, and a record that runs ten years
  // on counts as renewing.
  put("facebook", {"at-2", get_unix_time_ms() + kDayMs, "rt", "page-1", "Ann's page"});
  Answer list = call("social_connections");
  ASSERT_TRUE(list.ok) << list.error;
  ASSERT_EQ(list.reply.json.size(), 2u);
  EXPECT_EQ(list.reply.json[0]["platform"], "tiktok");
  EXPECT_EQ(list.reply.json[0]["renews"], true);
  EXPECT_EQ(list.reply.json[1]["platform"], "facebook");
  EXPECT_EQ(list.reply.json[1]["renews"], true);
}

// The account's name is the platform's text: kept and shown as one line of bounded length,
// with nothing in it that turns the text around it.
TEST_F(Connections, TheAccountsNameIsKeptCleanedAndBounded) {
  desktop_->on_open = [&](const std::string& page) {
    testing::raw_get(static_cast<uint16_t>(std::stoi(query_value(page, "port"))),
                     "/tovu-connect?state=" + query_value(page, "state") + "&release=" +
                         std::string(64, 'e'));
  };
  const int64_t far = get_unix_time_ms() + 20 * 365 * kDayMs;
  // What the platform sends and what must be left of it. The two direction marks vanish, the line
  // break becomes one space, and the tab and space at the end are trimmed. A name of 100,024
  // characters is cut to kServerNameChars - 1 of them plus an ellipsis, so the result is exactly
  // kServerNameChars long; a name already of that length stays whole.
  struct Case {
    std::string sent;
    std::string kept;
  } cases[] = {
      {"Ann \u202Egnp.exe\u202C", "Ann gnp.exe"},
      {"Ann\r\nPosted by: Tovu\t ", "Ann Posted by: Tovu"},
      {std::string(100024, 'n'), std::string(kServerNameChars - 1, 'n') + "\u2026"},
      {std::string(kServerNameChars, 'n'), std::string(kServerNameChars, 'n')},
  };
  // Each case connects the same platform again, so the new record replaces the last one and the
  // list's first entry is the one under test.
  for (const auto& c : cases) {
    serve([&](const MockRequest& r) {
      Json body = Json::parse(r.body);
      if (body["release"].is_null()) return MockResponse{202, "", {}, {}};
      return json_answer(
          200, Json{{"name", c.sent}, {"accessToken", "at"}, {"memberId", "m"}, {"expiresAt", far}}
                   .dump());
    });
    EXPECT_EQ(connect("youtube"), to_compact(Json{{"platform", "youtube"}, {"name", c.kept},
                                                  {"expiresAt", far}, {"renews", false}}));
    // The "{}" fallback turns a missing record into a failed comparison instead of a parse error.
    EXPECT_EQ(Json::parse(stored("youtube").value_or("{}"))["name"], c.kept);
    Answer list = call("social_connections");
    ASSERT_TRUE(list.ok) << list.error;
    EXPECT_EQ(list.reply.json.at(0)["name"], c.kept);
  }
}

TEST_F(Connections, ConnectFailuresKeepTheEarlierRecord) {
  const PlatformSignIn earlier{"old", get_unix_time_ms() + kDayMs, std::nullopt, "m", "Old"};
  // This record must outlive each failed connect below, byte for byte.
  put("tiktok", earlier);
  const std::string taken = R"({"accessToken":"a","expiresAt":1,"memberId":"m","name":"n"})";
  // This server would hand out a complete sign-in, so following the redirect would show up both as
  // a recorded request and as a changed record.
  testing::MockServer elsewhere([&](const MockRequest&) { return json_answer(200, taken); });
  // The answers fail in different ways. Spaces after valid JSON push the body over
  // kJsonAnswerLimit, so size alone refuses it. An expiry sent as a string and a key given twice
  // both count as not understood. An error text is shown only when it is a string: the number 7
  // falls back to the general sentence, as does a 500 with HTML.
  struct Case {
    MockResponse answer;
    std::string sentence;
  } cases[] = {
      // The sign-in's secret never follows a redirect to another origin.
      {MockResponse{307, "", {{"Location", elsewhere.origin() + "/connect/tiktok/finish"}}, {}},
       kConnectDidntFinish},
      {json_answer(200, taken + std::string(kJsonAnswerLimit, ' ')), kAnswerTooLarge},
      {json_answer(200, R"({"accessToken":"a","expiresAt":"1","memberId":"m","name":"n"})"),
       "TikTok's answer wasn't one this version understands."},
      {json_answer(200,
                   R"({"accessToken":"a","expiresAt":1,"expiresAt":2,"memberId":"m","name":"n"})"),
       "TikTok's answer wasn't one this version understands."},
      {MockResponse{200, "not json", {}, {}},
       "TikTok's answer wasn't one this version understands."},
      {json_answer(400, R"({"error":"That account can't post."})"), "That account can't post."},
      {json_answer(400, R"({"error":7})"), kConnectDidntFinish},
      {MockResponse{500, "<html>", {}, {}}, kConnectDidntFinish},
  };
  for (const auto& c : cases) {
    serve([&](const MockRequest&) { return c.answer; });
    EXPECT_EQ(connect("tiktok"), c.sentence) << c.answer.body;
    EXPECT_EQ(stored("tiktok"), sign_in_json(earlier)) << c.answer.body;
  }
  EXPECT_TRUE(elsewhere.requests().empty());

  serve([](const MockRequest&) {
    return json_answer(200, R"({"accessToken":"a","expiresAt":1,"memberId":"m","name":"n"})");
  });
  // From here the sign-in itself succeeds and only storing it fails.
  auto fake = std::make_shared<testing::FakeCredentialStore>();
  app_.credentials = fake;
  fake->refuses = true;
  EXPECT_EQ(connect("tiktok"), kStorageRefused);
  // refuses is still true, so this also fixes the order: a store that can't be reached is reported
  // ahead of one that refuses.
  fake->reachable = false;
  EXPECT_EQ(connect("tiktok"), kStorageUnavailable);
}

TEST_F(Connections, KeysOutsideTheTableFailBeforeAnythingStarts) {
  serve([](const MockRequest&) { return MockResponse{202, "", {}, {}}; });
  // Keys must match exactly. Capitals, a space in front and a line break at the end are not
  // forgiven or trimmed.
  for (const char* key : {"TikTok", " tiktok", "", "../tiktok", "tiktok\n"}) {
    EXPECT_EQ(connect(key), kUnknownPlatform) << key;
    EXPECT_EQ(error("disconnect_platform", {{"platform", key}}), kUnknownPlatform);
  }
  // The key is checked first, so a bad one neither opens a page nor sends a request.
  EXPECT_TRUE(desktop_->opened_now().empty());
  EXPECT_TRUE(server_->requests().empty());
  // A platform that isn't a string must fail as well; its wording is left free.
  EXPECT_FALSE(call("connect_platform", {{"platform", 5}}).ok);
}

TEST_F(Connections, WaitingEndsOnCancelTimeOrSilence) {
  serve([](const MockRequest&) { return MockResponse{202, "", {}, {}}; });
  // The three timings are the pause before each request, the limit for the whole wait, and how
  // long the server may stay silent. The long first pause leaves room to cancel before any request
  // goes out.
  auto waiting = std::async(std::launch::async, [&] { return connect("youtube", {300ms, 20s, 2s}); });
  while (desktop_->opened_now().empty()) std::this_thread::sleep_for(5ms);
  // The loop above waits for the page to open, so the cancel meets a connect that is already
  // running.
  Answer cancelled = call("cancel_connect");
  EXPECT_TRUE(cancelled.ok);
  EXPECT_EQ(waiting.get(), kConnectCancelled);
  EXPECT_TRUE(server_->requests().empty()) << "cancelled before the first request";

  // Requests 20 ms apart fit many times into 300 ms. The check below asks for only two, which
  // leaves room for a slow machine; the cancelled connect before it added none.
  EXPECT_EQ(connect("youtube", {20ms, 300ms, 2s}), kConnectTookTooLong);
  EXPECT_GE(server_->requests().size(), 2u);

  env_.set("TOVU_AI_SERVER_URL", testing::closed_origin());
  // The total limit is 20 seconds, so it is the 200 ms of silence that ends this wait.
  EXPECT_EQ(connect("youtube", {20ms, 20s, 200ms}), kServerUnreachable);

  desktop_->failure = "no browser";
  EXPECT_EQ(connect("youtube"), "Tovu couldn't open your browser. (no browser)");
}

// The finishing answer waits at the stand-in until the user has cancelled.
TEST_F(Connections, ACancelWhileTheRecordIsOnItsWayConnectsNothing) {
  const PlatformSignIn earlier{"at-0", get_unix_time_ms() + kDayMs, std::nullopt, "m-0", "Ann"};
  put("youtube", earlier);
  std::promise<void> arrived, go;
  auto go_signal = go.get_future();
  serve([&](const MockRequest&) {
    arrived.set_value();
    // The bound keeps a failed test from hanging: if the test stops early, go is not set, yet the
    // handler still returns and the connect thread can end.
    go_signal.wait_for(10s);
    return json_answer(200, R"({"name":"Bo","accessToken":"at-1","memberId":"m-1","expiresAt":5})");
  });
  auto waiting = std::async(std::launch::async, [&] { return connect("youtube"); });
  ASSERT_EQ(arrived.get_future().wait_for(10s), std::future_status::ready);
  // The cancel must be complete before go is set. In the other order the record could be stored
  // first and the test would prove nothing.
  ASSERT_TRUE(call("cancel_connect").ok);
  go.set_value();
  EXPECT_EQ(waiting.get(), kConnectCancelled);
  EXPECT_EQ(stored("youtube"), sign_in_json(earlier));
}

TEST_F(Connections, DisconnectDeletesEvenAnUnreadableRecord) {
  // Written past the app's own code, since a normal connect wouldn't store text that isn't JSON.
  store_->write("linkedin-sign-in", "not json");
  // An expiry of 1 ms after the epoch is long past and the optional third field is empty, so this
  // record must show as not renewing.
  put("youtube", {"a", 1, std::nullopt, "m", "Ann"});
  Answer list = call("social_connections");
  ASSERT_EQ(list.reply.json.size(), 1u) << "the unreadable record is left out";
  EXPECT_EQ(list.reply.json[0]["renews"], false);

  // The reply to a disconnect is the list that remains. Deleting must not depend on reading the
  // record, or a damaged one could not be removed.
  Answer after = call("disconnect_platform", {{"platform", "linkedin"}});
  ASSERT_TRUE(after.ok) << after.error;
  EXPECT_EQ(after.reply.json.size(), 1u);
  EXPECT_FALSE(stored("linkedin"));
  after = call("disconnect_platform", {{"platform", "youtube"}});
  EXPECT_EQ(after.reply.json, Json::array());
  EXPECT_TRUE(server_ == nullptr) << "nothing is sent anywhere";
}

TEST_F(Connections, OpenPlatformsKeepsKnownKeysAndNeverFails) {
  // Unknown keys are dropped while order and repeats stay. One element that isn't a string empties
  // the whole list, and a 500 does so even when its body would be valid.
  struct Case {
    MockResponse answer;
    Json expected;
  } cases[] = {
      {json_answer(200, R"({"open":["youtube","myspace","tiktok","youtube"]})"),
       Json{"youtube", "tiktok", "youtube"}},
      {json_answer(500, R"({"open":["youtube"]})"), Json::array()},
      {json_answer(200, R"({"open":"youtube"})"), Json::array()},
      {json_answer(200, R"({"open":["youtube",3]})"), Json::array()},
      {MockResponse{200, "[", {}, {}}, Json::array()},
  };
  for (const auto& c : cases) {
    serve([&](const MockRequest& r) {
      return r.path() == "/connect/open" ? c.answer : MockResponse{404, "", {}, {}};
    });
    Answer open = call("open_platforms");
    ASSERT_TRUE(open.ok);
    EXPECT_EQ(open.reply.json, c.expected) << c.answer.body;
  }
  // With no server at all the command still succeeds and gives an empty list.
  env_.set("TOVU_AI_SERVER_URL", testing::closed_origin());
  EXPECT_EQ(call("open_platforms").reply.json, Json::array());
}

}  // namespace
}  // namespace tovu
