#include "social/instagram.hpp"

#include <gtest/gtest.h>

#include "platform_fixture.hpp"

namespace tovu {
namespace {

using namespace std::chrono_literals;
using testing::json_answer;
using testing::MockRequest;
using testing::MockResponse;

// How the stand-in for Instagram answers one post.
struct Account {
  Json container = Json{{"id", "c-1"}};  // a "uri" beginning with "/" is on the stand-in
  std::optional<MockResponse> created;   // answers the container request instead
  // Called with 1 for the first look, so a test can let the container change from one look to the
  // next.
  std::function<MockResponse(int look)> status = [](int) {
    return json_answer(200, R"({"status_code":"FINISHED"})");
  };
  MockResponse published = json_answer(200, R"({"id":"m-1"})");
  MockResponse permalink =
      json_answer(200, R"({"permalink":"https://www.instagram.com/reel/R1/"})");
  MockResponse upload = MockResponse{200, R"({"success":true})", {}, {}};
};

// Starts each test signed in as ig-1 with a 50,000-byte clip ready. serve_account() must come
// before post(), which sends that clip.
class Instagram : public testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    connect("instagram", "ig-1");
    clip_ = clip("clip.mp4", 50000);
  }
  void serve_account(Account account) {
    // The account is copied into the handler, so a test may change or drop its own afterwards.
    // looks starts at zero for each call.
    serve_platform([this, account, looks = 0](const MockRequest& r) mutable {
      if (r.path() == "/v25.0/ig-1/media") {
        // A given answer replaces the whole response, status included, whereas changing container
        // alone still answers with 200.
        if (account.created) return *account.created;
        Json container = account.container;
        if (container.contains("uri") && container["uri"].get<std::string>().starts_with("/")) {
          container["uri"] = server_->origin() + container["uri"].get<std::string>();
        }
        return json_answer(200, container.dump());
      }
      if (r.path() == "/v25.0/c-1") return account.status(++looks);
      if (r.path() == "/v25.0/ig-1/media_publish") return account.published;
      if (r.path() == "/v25.0/m-1") return account.permalink;
      // All other paths count as the upload, both the default one and one named by "uri".
      return account.upload;
    });
  }
  // An empty cover_ms leaves the choice of cover to the posting code. limit bounds the wait for
  // the container, with looks 5 ms apart.
  std::string post(const std::string& caption = "Hi", std::optional<uint32_t> cover_ms = {},
                   std::chrono::milliseconds limit = 2s) {
    return attempt([&] {
      return post_to_instagram(app_, sink_, clip_.string(), caption, cover_ms, {}, {5ms, limit});
    });
  }
  std::filesystem::path clip_;
};

TEST_F(Instagram, PostsTheReelWithProgressInOrderAndItsPermalink) {
  Account account;
  account.container["uri"] = "/rupload/custom";
  // The 500 at the second look must be passed over; only the third look allows publishing.
  account.status = [](int look) {
    if (look == 1) return json_answer(200, R"({"status_code":"IN_PROGRESS"})");
    if (look == 2) return MockResponse{500, "oops", {}, {}};
    return json_answer(200, R"({"status_code":"FINISHED"})");
  };
  serve_account(account);
  // The 2500 must arrive as thumb_offset=2500, and the caption trimmed and percent-encoded so that
  // its "&" doesn't start a new field.
  EXPECT_EQ(post(" Hi & bye! ", 2500),
            R"({"url":"https://www.instagram.com/reel/R1/","note":null})");

  auto media = server_->requests_to("/v25.0/ig-1/media");
  ASSERT_EQ(media.size(), 1u);
  EXPECT_EQ(media[0].header("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(media[0].body,
            "media_type=REELS&upload_type=resumable&caption=Hi%20%26%20bye%21&share_to_feed=true"
            "&thumb_offset=2500&access_token=" +
                token_);
  auto up = server_->requests_to("/rupload/custom");
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].header("authorization"), "OAuth " + token_);
  EXPECT_EQ(up[0].header("offset"), "0");
  EXPECT_EQ(up[0].header("file_size"), "50000");
  EXPECT_TRUE(up[0].body == content(50000));
  auto looks = server_->requests_to("/v25.0/c-1");
  ASSERT_EQ(looks.size(), 3u);
  EXPECT_EQ(looks[0].target, "/v25.0/c-1?fields=status_code%2Cstatus&access_token=" + token_);
  auto publish = server_->requests_to("/v25.0/ig-1/media_publish");
  ASSERT_EQ(publish.size(), 1u);
  EXPECT_EQ(publish[0].body, "creation_id=c-1&access_token=" + token_);
  // The permalink is asked of m-1, the id that publishing returned, not of the container c-1.
  EXPECT_EQ(server_->requests_to("/v25.0/m-1").at(0).target,
            "/v25.0/m-1?fields=permalink&access_token=" + token_);
  // Processing comes before posting, because a container can be published only once it is
  // finished. The events are named "reels", not "instagram".
  EXPECT_EQ(stages(), (std::vector<std::string>{"reels uploading 0", "reels processing 0.9",
                                                "reels posting 0.97", "reels done 1"}));
}

TEST_F(Instagram, DefaultsAndAMissingPageLeaveTheSiteAddress) {
  Account account;
  // Without an id from publishing there is nothing to ask a permalink of, yet the post still
  // succeeds.
  account.published = json_answer(200, "{}");
  serve_account(account);
  // A blank caption is sent as an empty field rather than left out, and with no cover given the
  // offset is 1000.
  EXPECT_EQ(post(" \t "), R"({"url":"https://www.instagram.com/","note":null})");
  EXPECT_EQ(server_->requests_to("/v25.0/ig-1/media").at(0).body,
            "media_type=REELS&upload_type=resumable&caption=&share_to_feed=true&thumb_offset=1000"
            "&access_token=" +
                token_);
  // The container answer named no "uri", so the upload goes to the default path for c-1.
  EXPECT_EQ(server_->requests_to("/ig-api-upload/c-1").size(), 1u);

  // A permalink on another host that merely has Instagram's name in its path, a lost answer, and a
  // 404 with a number. The Reel is already published by then, so none of them may turn the post
  // into a failure.
  for (const MockResponse& page :
       {json_answer(200, R"({"permalink":"https://evil.example/www.instagram.com/"})"),
        MockResponse{0, "", {}, {}, true}, json_answer(404, R"({"permalink":7})")}) {
    Account other;
    other.permalink = page;
    serve_account(other);
    EXPECT_EQ(post("Hi", 0), R"({"url":"https://www.instagram.com/","note":null})");
    // A cover at 0 ms is a real choice and must not become the default 1000. The "&" on both sides
    // makes the match cover the whole value.
    EXPECT_NE(server_->requests_to("/v25.0/ig-1/media").at(0).body.find("&thumb_offset=0&"),
              std::string::npos);
  }
}

TEST_F(Instagram, RefusalsAndFailedProcessingEndThePostWithoutDone) {
  auto status_of = [](const std::string& body) {
    // The body is captured by value because the returned function runs long after status_of has
    // ended.
    return [body](int) { return json_answer(200, body); };
  };
  struct Case {
    Account account;
    std::string sentence;
    bool signed_out = false;
  };
  // Each case is added with a default account, and then the one answer it is about is changed
  // through back().
  std::vector<Case> cases;
  cases.push_back({{}, "Instagram asked Tovu to slow down. Try again in a few minutes."});
  cases.back().account.created = json_answer(400, R"({"error":{"code":4}})");
  cases.push_back({{}, "Instagram didn't start the upload. Try again."});
  // An id that isn't a string can't name a container, so the post ends before the upload.
  cases.back().account.container = Json{{"id", 7}};
  cases.push_back({{}, "Instagram couldn't be reached. Check the internet connection."});
  cases.back().account.container["uri"] = "file:///etc/passwd";
  cases.push_back(
      {{}, "Instagram signed Tovu out. Connect it again in Settings → Posting.", true});
  // The sign-in can also be refused during the upload; code 190 must forget it there too.
  cases.back().account.upload = json_answer(401, R"({"error":{"code":190}})");
  cases.push_back({{}, "Instagram couldn't use the video: Bad audio"});
  cases.back().account.status = status_of(R"({"status_code":"ERROR","status":"Bad audio"})");
  cases.push_back({{}, "Instagram couldn't use the video."});
  cases.back().account.status = status_of(R"({"status_code":"EXPIRED"})");
  cases.push_back(
      {{}, "Instagram is still working on the video. Try Post again in a few minutes."});
  // Running out of time is an error here, because nothing has been published yet and trying again
  // is harmless to the account.
  cases.back().account.status = status_of(R"({"status_code":"IN_PROGRESS"})");
  cases.push_back({{}, "Instagram refused the post: Nope"});
  cases.back().account.published = json_answer(400, R"({"error":{"message":"Nope"}})");
  cases.push_back({{}, "Instagram couldn't be reached. Check the internet connection."});
  cases.back().account.published = MockResponse{0, "", {}, {}, true};

  for (const auto& c : cases) {
    serve_account(c.account);
    size_t before = sink_->events().size();
    // The 40 ms limit exists for the case that stays IN_PROGRESS; the others end sooner.
    EXPECT_EQ(post("Hi", {}, 40ms), c.sentence);
    EXPECT_EQ(connected(), !c.signed_out) << c.sentence;
    auto seen = stages(before);
    ASSERT_FALSE(seen.empty());
    EXPECT_NE(seen.back(), "reels done 1") << c.sentence;
    // Shows that the sign-in is really gone, then restores it for the cases that follow.
    if (c.signed_out) {
      EXPECT_EQ(post(), "Instagram isn't connected. Connect it in Settings → Posting.");
      connect("instagram", "ig-1");
    }
  }
  EXPECT_TRUE(server_->requests_to("/etc/passwd").empty());
}

}  // namespace
}  // namespace tovu
