#include "social/tiktok.hpp"

#include <gtest/gtest.h>

#include "account/ai_server.hpp"
#include "social/posting.hpp"
#include "social_fixture.hpp"

namespace tovu {
namespace {

using namespace std::chrono_literals;
using testing::json_answer;
using testing::kDayMs;
using testing::MockRequest;
using testing::MockResponse;

// A distinctive text, so the test can search the captured log for it.
constexpr const char* kToken = "tt-secret-token";

class TikTok : public testing::SocialTest {
 protected:
  void SetUp() override {
    SocialTest::SetUp();
    put("tiktok", {kToken, get_unix_time_ms() + kDayMs, std::nullopt, "m", "Ann"});
  }
  void serve_tiktok(testing::MockServer::Handler handler) {
    serve(std::move(handler));
    env_.set("TOVU_TIKTOK_API_URL", server_->origin());
  }
  // Writes the letter v as often as asked into a folder that posting accepts. The content is no
  // real video; the checks before sending go by place, extension and size.
  std::filesystem::path clip(const std::string& name, size_t bytes) {
    auto path = out() / name;
    testing::write_file(path, std::string(bytes, 'v'));
    return path;
  }
  // Gives the result as compact JSON, or the sentence of a CommandError, so tests compare one
  // string either way. Any other exception passes through and fails the test.
  std::string post(const std::filesystem::path& path) {
    try {
      return to_compact(write_json(post_to_tiktok(app_, sink_, path.string(), {5ms})));
    } catch (const CommandError& e) {
      return e.what();
    }
  }
  // The answer to the init request. The publish id is Json rather than a string so that a test can
  // send one of the wrong type.
  static MockResponse started(const std::string& upload_url, const Json& publish_id = "p-1") {
    return json_answer(200,
                       Json{{"data", {{"upload_url", upload_url}, {"publish_id", publish_id}}}}.dump());
  }
  // Carries an error object with the code "ok" next to the data, so the posting code must not take
  // the mere presence of "error" for a failure.
  static MockResponse status(const std::string& state) {
    return json_answer(200, Json{{"data", {{"status", state}}}, {"error", {{"code", "ok"}}}}.dump());
  }
};

TEST_F(TikTok, SendsTheClipToTheInboxWithProgressInOrder) {
  // Counts status requests, which are whatever is neither init nor the upload. The first two
  // answers say processing and the third says the clip is in the inbox, so the post must ask
  // exactly three times.
  int looks = 0;
  serve_tiktok([&](const MockRequest& r) {
    if (r.path() == "/v2/post/publish/inbox/video/init/") return started(server_->origin() + "/up");
    if (r.path() == "/up") return MockResponse{201, "", {}, {}};
    return ++looks < 3 ? status("PROCESSING_UPLOAD") : status("SEND_TO_USER_INBOX");
  });
  // The extension in capitals must be accepted as well.
  auto path = clip("clip.MP4", 1000);
  ::testing::internal::CaptureStderr();
  // Only the post runs while stderr is captured, and the capture ends before the first check, so
  // failure messages still reach the terminal.
  std::string result = post(path);
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, R"({"url":"","note":"Sent to your TikTok inbox. Open TikTok, tap the )"
                    R"(notification, paste the caption and post."})");
  EXPECT_EQ(looks, 3);
  // The log may name the publish id but must not hold the token.
  EXPECT_EQ(log.find(kToken), std::string::npos);
  EXPECT_NE(log.find("publish_id p-1 is in the inbox"), std::string::npos);

  auto init = server_->requests_to("/v2/post/publish/inbox/video/init/");
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0].header("authorization"), std::string("Bearer ") + kToken);
  // Compared as parsed JSON, so the order of keys doesn't matter. A clip of 1000 bytes goes as one
  // chunk of its own size.
  EXPECT_EQ(Json::parse(init[0].body),
            Json::parse(R"({"source_info":{"source":"FILE_UPLOAD","video_size":1000,)"
                        R"("chunk_size":1000,"total_chunk_count":1}})"));
  auto up = server_->requests_to("/up");
  ASSERT_EQ(up.size(), 1u);
  // The end of the range is the last byte's index, not the length: 1000 bytes are 0 to 999.
  EXPECT_EQ(up[0].header("content-range"), "bytes 0-999/1000");
  EXPECT_EQ(up[0].body, std::string(1000, 'v'));
  EXPECT_FALSE(up[0].header("authorization")) << "the token goes only to the API host";

  // The whole list is compared, so an extra event fails too. Two answers said processing, yet only
  // one processing event is sent.
  std::vector<std::string> expected = {
      R"(tovu://posting {"platform":"tiktok","stage":"uploading","fraction":0.0})",
      R"(tovu://posting {"platform":"tiktok","stage":"uploading","fraction":0.95})",
      R"(tovu://posting {"platform":"tiktok","stage":"processing","fraction":0.96})",
      R"(tovu://posting {"platform":"tiktok","stage":"done","fraction":1.0})"};
  EXPECT_EQ(sink_->events(), expected);
}

TEST_F(TikTok, ChunksFollowTheFileSize) {
  // Up to at least 5 MiB (5,242,880 bytes) the chunk is the file itself. The larger files use
  // chunks of 10 MiB, and the count is rounded down: 25,000,000 / 10,485,760 is 2.38, giving 2.
  // The remainder therefore belongs to the last chunk, which here holds 14,514,240 bytes. By the
  // same rule 15,000,000 bytes make a single chunk that is longer than chunk_size.
  struct Case {
    uint64_t size, chunk, count;
  } cases[] = {{1, 1, 1},
               {5'242'879, 5'242'879, 1},
               {5'242'880, 5'242'880, 1},
               {15'000'000, 10'485'760, 1},
               {25'000'000, 10'485'760, 2}};
  for (const auto& c : cases) {
    auto plan = plan_tiktok_chunks(c.size);
    EXPECT_EQ(plan.chunk_size, c.chunk) << c.size;
    EXPECT_EQ(plan.count, c.count) << c.size;
  }
}

TEST_F(TikTok, RefusalsEndThePostWithoutDone) {
  auto path = clip("clip.mp4", 10);
  struct Case {
    std::function<MockResponse(const MockRequest&, const std::string&)> answer;
    std::string sentence;
    bool signed_out;
  } cases[] = {
      {[](const MockRequest&, const std::string&) { return started("file:///etc/passwd"); },
       "TikTok couldn't be reached. Check the internet connection.", false},
      {[](const MockRequest& r, const std::string& origin) {
         if (r.path() == "/up") return MockResponse{200, "", {}, {}};
         if (r.path().find("status") != std::string::npos) {
           // The HTTP status is 200, so the expired sign-in shows only in the body's error code.
           // The upload has already gone through, yet this still ends in an error, unlike a lost
           // status answer.
           return json_answer(200, R"({"error":{"code":"access_token_invalid"}})");
         }
         return started(origin + "/up");
       },
       "TikTok signed Tovu out. Connect it again in Settings → Posting.", true},
      {[](const MockRequest& r, const std::string& origin) {
         // A refusal by the upload address has no error body, so the sentence names the HTTP
         // status.
         if (r.path() == "/up") return MockResponse{403, "", {}, {}};
         return started(origin + "/up");
       },
       "TikTok refused the video (403).", false},
      {[](const MockRequest&, const std::string&) {
         // With an empty message the sentence falls back to the error code.
         return json_answer(400, R"({"error":{"code":"odd_code","message":""}})");
       },
       "TikTok refused the upload (odd_code).", false},
      {[](const MockRequest& r, const std::string& origin) {
         if (r.path() == "/up") return MockResponse{200, "", {}, {}};
         if (r.path().find("status") != std::string::npos) {
           // A known fail_reason is turned into a sentence the user can act on.
           return json_answer(200,
                              R"({"data":{"status":"FAILED","fail_reason":"frame_rate_check_failed"}})");
         }
         return started(origin + "/up");
       },
       "TikTok won't take the video's frame rate (it needs 23 to 60 a second).", false},
  };
  for (const auto& c : cases) {
    serve_tiktok([&](const MockRequest& r) { return c.answer(r, server_->origin()); });
    size_t before = sink_->events().size();
    EXPECT_EQ(post(path), c.sentence);
    EXPECT_EQ(stored("tiktok").has_value(), !c.signed_out) << c.sentence;
    auto events = sink_->events();
    // A failed post must still have sent progress. This also makes sure that the event looked at
    // next comes from this post and not from the row before.
    ASSERT_GT(events.size(), before);
    EXPECT_EQ(events.back().find("\"done\""), std::string::npos) << c.sentence;
    // Puts the sign-in back, or the next row would stop at "isn't connected" before sending
    // anything.
    if (c.signed_out) put("tiktok", {kToken, get_unix_time_ms() + kDayMs, std::nullopt, "m", "A"});
  }
  for (const auto& r : server_->requests()) {
    EXPECT_NE(r.path(), "/etc/passwd");
  }
}

TEST_F(TikTok, EndsWithTheStillProcessingNoteWhenTikTokDoesNotSay) {
  serve_tiktok([&](const MockRequest& r) {
    // The publish id is the number 5 instead of a string, so it doesn't count as an id. The upload
    // still goes ahead, but there is nothing to ask the status with.
    if (r.path().find("init") != std::string::npos) return started(server_->origin() + "/up", 5);
    return MockResponse{200, "", {}, {}};
  });
  Json result = Json::parse(post(clip("clip.mov", 10)));
  EXPECT_EQ(result["url"], "");
  EXPECT_EQ(result["note"],
            "TikTok is still processing it. It should reach your TikTok inbox in a few minutes; "
            "if it doesn't, send it again.");
  EXPECT_EQ(result["stillProcessing"], true) << "the page tells this answer by its key";
  EXPECT_TRUE(server_->requests_to("/v2/post/publish/status/fetch/").empty())
      << "no publish id, no status requests";
}

TEST_F(TikTok, ALostStatusAnswerAfterTheUploadCountsAsSent) {
  serve_tiktok([&](const MockRequest& r) {
    if (r.path().find("init") != std::string::npos) return started(server_->origin() + "/up");
    if (r.path() == "/up") return MockResponse{200, "", {}, {}};
    // Closes the connection instead of answering. TikTok already has the video by then, so an
    // error would invite the user to send it twice; the post ends with "done" and a note to look
    // first.
    MockResponse lost;
    lost.hang_up = true;
    return lost;
  });
  Json result = Json::parse(post(clip("clip.mp4", 10)));
  EXPECT_EQ(result["url"], "");
  EXPECT_EQ(result["note"],
            "TikTok took the video, but Tovu couldn't hear back about it. Look in your TikTok "
            "inbox before sending it again.");
  EXPECT_FALSE(result.contains("stillProcessing")) << result;
  EXPECT_NE(sink_->events().back().find("\"done\""), std::string::npos);
  EXPECT_EQ(server_->requests_to("/up").size(), 1u) << "the video is never sent twice";
}

TEST_F(TikTok, OnlyClipsInTovusFoldersArePostedAndBeforeAnyRequest) {
  // Any request would get a 500, which makes a clip that passes the checks easy to tell from one
  // that is refused before sending.
  serve_tiktok([](const MockRequest&) { return MockResponse{500, "", {}, {}}; });
  testing::write_file(root() / "documents" / "home.mp4", "v");
  // A wrong or missing extension gets the same sentence as a wrong folder, even inside the right
  // one. The path with ".." starts in an accepted folder but leads out of it, so it must be
  // resolved before it is judged.
  struct Case {
    std::filesystem::path path;
    std::string sentence;
  } cases[] = {
      {clip("clip.webm", 5), kClipOutside},
      {clip("noext", 5), kClipOutside},
      {root() / "documents" / "home.mp4", kClipOutside},
      {out() / ".." / "documents" / "home.mp4", kClipOutside},
      {out() / "gone.mp4", kClipGone},
      {clip("empty.mp4", 0), kClipEmpty},
  };
  for (const auto& c : cases) EXPECT_EQ(post(c.path), c.sentence) << c.path;
  // Has to stand before the granted clip below, which does reach the server.
  EXPECT_TRUE(server_->requests().empty());

  // A clip the interface's file protocol serves is Tovu's wherever it lies.
  struct OneFileServed : FileGrants {
    std::filesystem::path file;
    std::optional<std::string> allow_tree(const std::filesystem::path&) override { return {}; }
    std::optional<std::string> allow_file(const std::filesystem::path&) override { return {}; }
    // Compares the path exactly, so the grant works only if the caller asks with the resolved
    // path.
    bool admits(const std::filesystem::path& path, const struct stat&) const override {
      return path == file;
    }
  };
  auto served = std::make_shared<OneFileServed>();
  testing::write_file(root() / "projects" / "granted.mp4", "v");
  // Canonical, to equal the resolved form of the path with ".." posted below, also where a parent
  // folder is a symbolic link.
  served->file = std::filesystem::canonical(root() / "projects" / "granted.mp4");
  app_.grants = served;
  // The grant covers one file; the clip in documents stays refused.
  EXPECT_EQ(post(root() / "documents" / "home.mp4"), kClipOutside);
  // The refusal with 500 is the proof of success here: the clip passed the file check and a
  // request went out.
  EXPECT_EQ(post(root() / "projects" / ".." / "projects" / "granted.mp4"),
            "TikTok refused the upload (500).");

  // Without a sign-in, a good clip gets the sentence about connecting, while a missing one is
  // still reported as gone.
  forget_platform_sign_in(app_, "tiktok");
  EXPECT_EQ(post(clip("clip.mp4", 5)), "TikTok isn't connected. Connect it in Settings → Posting.");
  EXPECT_EQ(post(out() / "gone.mp4"), kClipGone) << "the file check comes first";
}

// Spaces become %20 rather than a plus sign, in keys as well as values, and é is encoded as its
// two UTF-8 bytes, C3 and A9. The pairs keep their order.
TEST(FormBody, EncodesEveryKeyAndValue) {
  EXPECT_EQ(encode_form_body({{"caption", "Hi & bye!"}, {"a b", "é"}}),
            "caption=Hi%20%26%20bye%21&a%20b=%C3%A9");
}

}  // namespace
}  // namespace tovu
