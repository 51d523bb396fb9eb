// Each posting command called through the dispatcher as the page calls it, with only the
// arguments every post needs, against one stand-in that plays all five platforms: the whole
// exchange (requests in order, progress events, answer) and, when the page names the clip a
// post is of, the note on that clip.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform_fixture.hpp"
#include "social/highlight_posts.hpp"
#include "support/dispatched.hpp"
#include "support/fuse_mount.hpp"

namespace tovu {
namespace {

using testing::is_stamp;
using testing::json_answer;
using testing::MockRequest;
using testing::MockResponse;
using testing::read_file;
using testing::write_file;

constexpr const char* kHash = "0123abcd";

// A platform that takes every post at once: TikTok's inbox, a YouTube channel, an Instagram
// account (ig-1), a Facebook Page (page-1) and a LinkedIn member (p-1).
MockResponse every_platform_takes_it(const MockRequest& r, const std::string& origin) {
  const std::string path = r.path();
  // TikTok
  if (path == "/v2/post/publish/inbox/video/init/") {
    return json_answer(
        200, Json{{"data", {{"upload_url", origin + "/tiktok-up"}, {"publish_id", "p-1"}}}}.dump());
  }
  if (path == "/tiktok-up") return MockResponse{201, "", {}, {}};
  if (path == "/v2/post/publish/status/fetch/") {
    return json_answer(200, R"({"data":{"status":"SEND_TO_USER_INBOX"},"error":{"code":"ok"}})");
  }
  // YouTube
  if (path == "/upload/youtube/v3/videos") {
    return MockResponse{200, "", {{"Location", origin + "/youtube-up?upload_id=u1"}}, {}};
  }
  if (path == "/youtube-up")
    return json_answer(201, R"({"id":"yt1","status":{"privacyStatus":"public"}})");
  // Instagram
  if (path == "/v25.0/ig-1/media") return json_answer(200, R"({"id":"c-1"})");
  if (path == "/v25.0/c-1") return json_answer(200, R"({"status_code":"FINISHED"})");
  if (path == "/v25.0/ig-1/media_publish") return json_answer(200, R"({"id":"m-1"})");
  if (path == "/v25.0/m-1")
    return json_answer(200, R"({"permalink":"https://www.instagram.com/reel/R1/"})");
  // Facebook
  if (path == "/v25.0/page-1/video_reels") {
    if (r.body.starts_with("upload_phase=start")) return json_answer(200, R"({"video_id":"v-1"})");
    return json_answer(200, R"({"success":true})");
  }
  if (path == "/v25.0/v-1") return json_answer(200, R"({"status":{"video_status":"ready"}})");
  // LinkedIn
  if (r.target == "/rest/videos?action=initializeUpload") {
    Json part{{"uploadUrl", origin + "/linkedin-up"}, {"firstByte", 0}, {"lastByte", 79'999}};
    return json_answer(200, Json{{"value",
                                  {{"uploadInstructions", {part}},
                                   {"uploadToken", "up-token"},
                                   {"video", "urn:li:video:C1"}}}}
                                .dump());
  }
  if (path == "/linkedin-up") return MockResponse{200, "", {{"ETag", "\"e1\""}}, {}};
  if (r.target == "/rest/videos?action=finalizeUpload") return json_answer(200, "{}");
  if (path.starts_with("/rest/videos/")) return json_answer(200, R"({"status":"AVAILABLE"})");
  if (path == "/rest/posts") return MockResponse{201, "", {{"x-restli-id", "urn:li:share:7"}}, {}};
  // Facebook's and Instagram's upload host
  if (path.starts_with("/video-upload/") || path.starts_with("/ig-api-upload/")) {
    return json_answer(200, R"({"success":true})");
  }
  return MockResponse{404, "", {}, {}};
}

class PostingCommands : public testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    for (auto [key, member] : {std::pair{"tiktok", "m"},
                               {"youtube", "chan"},
                               {"instagram", "ig-1"},
                               {"facebook", "page-1"},
                               {"linkedin", "p-1"}}) {
      connect(key, member);
    }
    made_ = clip("Lake/Clips/one.mp4", 80'000);
    serve_platform(
        [this](const MockRequest& r) { return every_platform_takes_it(r, server_->origin()); });
    env_.set("TOVU_TIKTOK_API_URL", server_->origin());
    env_.set("TOVU_YOUTUBE_UPLOAD_URL", server_->origin());
  }
  // The requests since `from`, as "METHOD path".
  std::vector<std::string> exchange(size_t from) {
    std::vector<std::string> out;
    auto all = server_->requests();
    for (size_t i = from; i < all.size(); ++i) out.push_back(all[i].method + " " + all[i].path());
    return out;
  }
  std::filesystem::path clips_file() const {
    return work() / "clips" / (std::string(kHash) + ".json");
  }

  std::filesystem::path made_;
};

struct Post {
  const char* command;
  Json args;  // besides `path`
  std::vector<std::string> requests;
  std::vector<std::string> stages;
  Json answer;
};

// Each command with only the arguments it must be given.
std::vector<Post> posts() {
  return {
      {"post_to_tiktok",
       Json::object(),
       {"POST /v2/post/publish/inbox/video/init/", "PUT /tiktok-up",
        "POST /v2/post/publish/status/fetch/"},
       {"tiktok uploading 0", "tiktok uploading 0.95", "tiktok processing 0.96", "tiktok done 1"},
       {{"url", ""},
        {"note",
         "Sent to your TikTok inbox. Open TikTok, tap the notification, paste the caption "
         "and post."}}},
      {"post_to_youtube",
       {{"title", "Lake day"}},
       {"POST /upload/youtube/v3/videos", "PUT /youtube-up"},
       {"shorts uploading 0", "shorts done 1"},
       {{"url", "https://www.youtube.com/shorts/yt1"}, {"note", nullptr}}},
      {"post_to_instagram",
       {{"caption", "Lake day"}},
       {"POST /v25.0/ig-1/media", "POST /ig-api-upload/c-1", "GET /v25.0/c-1",
        "POST /v25.0/ig-1/media_publish", "GET /v25.0/m-1"},
       {"reels uploading 0", "reels processing 0.9", "reels posting 0.97", "reels done 1"},
       {{"url", "https://www.instagram.com/reel/R1/"}, {"note", nullptr}}},
      {"post_to_facebook",
       {{"description", "Lake day"}},
       {"POST /v25.0/page-1/video_reels", "POST /video-upload/v25.0/v-1",
        "POST /v25.0/page-1/video_reels", "GET /v25.0/v-1"},
       {"facebook uploading 0", "facebook posting 0.9", "facebook processing 0.95",
        "facebook done 1"},
       {{"url", "https://www.facebook.com/reel/v-1"}, {"note", nullptr}}},
      {"post_to_linkedin",
       {{"text", "Lake day"}},
       {"POST /rest/videos", "PUT /linkedin-up", "POST /rest/videos",
        "GET /rest/videos/urn%3Ali%3Avideo%3AC1", "POST /rest/posts"},
       {"linkedin uploading 0", "linkedin uploading 0.9", "linkedin processing 0.92",
        "linkedin posting 0.97", "linkedin done 1"},
       {{"url", "https://www.linkedin.com/feed/update/urn:li:share:7/"}, {"note", nullptr}}},
  };
}

TEST_F(PostingCommands, EachPostsWithTheArgumentsEveryPostNeedsAlone) {
  for (const Post& post : posts()) {
    SCOPED_TRACE(post.command);
    const size_t requests_before = server_->requests().size();
    const size_t events_before = sink_->events().size();
    Json args = post.args;
    args["path"] = made_.string();
    Answer answer = call(post.command, args);
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.reply.json, post.answer);
    EXPECT_EQ(exchange(requests_before), post.requests);
    EXPECT_EQ(stages(events_before), post.stages);
  }
  EXPECT_FALSE(std::filesystem::exists(work() / "clips")) << "nothing is noted without a mark";
  EXPECT_FALSE(std::filesystem::exists(highlight_posts_path()))
      << "nothing is noted without a mark";
}

TEST_F(PostingCommands, AMarkedPostIsNotedOnItsClipOnceThePlatformTookIt) {
  Json clip{{"start_s", 10}, {"end_s", 20}, {"kept", true}, {"saved", {{"path", made_.string()}}}};
  write_file(clips_file(), Json{{"file_hash", kHash}, {"clips", {clip}}}.dump());
  const Json mark{{"fileHash", kHash}, {"startS", 10}, {"endS", 20}};
  const std::map<std::string, std::string> targets = {{"post_to_youtube", "shorts"},
                                                      {"post_to_instagram", "reels"},
                                                      {"post_to_facebook", "facebook"},
                                                      {"post_to_linkedin", "linkedin"}};
  for (const Post& post : posts()) {
    auto target = targets.find(post.command);
    if (target == targets.end()) continue;  // TikTok's inbox holds a draft, not a post
    SCOPED_TRACE(post.command);
    const size_t requests_before = server_->requests().size();
    Json args = post.args;
    args["path"] = made_.string();
    args["mark"] = mark;
    Answer answer = call(post.command, args);
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.reply.json, post.answer);
    EXPECT_EQ(exchange(requests_before), post.requests);
    const Json posted = Json::parse(read_file(clips_file()))["clips"][0]["post"]["posted"];
    EXPECT_TRUE(is_stamp(posted[target->second])) << posted;
  }
}

// Facebook took the Reel, then its processing could not use the video: the post failed, and
// its clip does not read posted to Facebook (an earlier Reel's note is kept as it was).
TEST_F(PostingCommands, APostThePlatformDroppedAfterTakingItIsNotNotedPosted) {
  serve_platform([&](const MockRequest& r) {
    if (r.path() == "/v25.0/v-1") {
      return json_answer(200, R"({"status":{"video_status":"error",)"
                              R"("processing_phase":{"error":{"message":"Bad codec"}}}})");
    }
    return every_platform_takes_it(r, server_->origin());
  });
  const std::string earlier = "2026-03-01T10:00:00+00:00";
  for (const Json& posted_before : {Json::object(), Json{{"facebook", earlier}}}) {
    SCOPED_TRACE(posted_before.dump());
    Json clip{{"start_s", 10},
              {"end_s", 20},
              {"kept", true},
              {"saved", {{"path", made_.string()}}},
              {"post", {{"to", {"facebook"}}, {"posted", posted_before}}}};
    write_file(clips_file(), Json{{"file_hash", kHash}, {"clips", {clip}}}.dump());
    Answer answer = call("post_to_facebook",
                         {{"path", made_.string()},
                          {"description", "Lake day"},
                          {"mark", {{"fileHash", kHash}, {"startS", 10}, {"endS", 20}}}});
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "Facebook couldn't use the video: Bad codec");
    const Json posted = Json::parse(read_file(clips_file()))["clips"][0]["post"]["posted"];
    EXPECT_EQ(posted, posted_before);
  }
  Answer highlight = call("post_to_facebook", {{"path", made_.string()},
                                               {"description", "Lake day"},
                                               {"mark", {{"fileHash", kHash}, {"runId", 7}}}});
  ASSERT_FALSE(highlight.ok);
  EXPECT_EQ(highlight.error, "Facebook couldn't use the video: Bad codec");
  const Json plans = Json::parse(read_file(highlight_posts_path()))["plans"];
  EXPECT_FALSE(plans["7"]["posted"].contains("facebook")) << plans;
}

// Tovu ended (quit, or killed with the computer shut down) while the platform still processes
// a post it has taken: Facebook after its finish phase, Instagram after the publish. The post
// is on its clip by then, so at the next start the clip reads posted to that target and the
// Post screen does not send it a second time.
TEST_F(PostingCommands, APostIsNotedOnItsClipBeforeTheWaitThatFollowsIt) {
  struct Waited {
    const char* command;
    Json args;
    const char* target;
    std::string waits_at;  // the request the platform holds while it processes the post
  };
  const std::vector<Waited> cases = {
      {"post_to_facebook", {{"description", "Lake day"}}, "facebook", "/v25.0/v-1"},
      {"post_to_instagram", {{"caption", "Lake day"}}, "reels", "/v25.0/m-1"},
  };
  for (const Waited& post : cases) {
    SCOPED_TRACE(post.command);
    Json clip{{"start_s", 10}, {"end_s", 20}, {"kept", true}, {"saved", {{"path", made_.string()}}}};
    write_file(clips_file(), Json{{"file_hash", kHash}, {"clips", {clip}}}.dump());
    std::once_flag once;
    std::promise<bool> waiting;  // true: the post waits on the platform; false: it ended
    auto tell = [&](bool at_the_wait) { std::call_once(once, [&] { waiting.set_value(at_the_wait); }); };
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    serve_platform([&](const MockRequest& r) {
      if (r.path() == post.waits_at) {
        tell(true);
        released.wait();
        return MockResponse{500, "", {}, {}};
      }
      return every_platform_takes_it(r, server_->origin());
    });
    Json args = post.args;
    args["path"] = made_.string();
    args["mark"] = {{"fileHash", kHash}, {"startS", 10}, {"endS", 20}};
    const pid_t tovu = ::fork();
    ASSERT_GE(tovu, 0);
    if (tovu == 0) {
      Answer answer = call(post.command, args);
      ::_exit(answer.ok ? 0 : 1);
    }
    int status = 0;
    std::thread reaper([&] {
      ::waitpid(tovu, &status, 0);
      tell(false);
    });
    const bool at_the_wait = waiting.get_future().get();
    if (at_the_wait) ::kill(tovu, SIGKILL);
    reaper.join();
    release.set_value();
    server_.reset();
    ASSERT_TRUE(at_the_wait) << "the post ended before the platform processed it";
    ASSERT_TRUE(WIFSIGNALED(status));
    const Json noted = Json::parse(read_file(clips_file()))["clips"][0];
    ASSERT_TRUE(noted.contains("post")) << "the post was not noted on its clip";
    EXPECT_TRUE(is_stamp(noted["post"]["posted"][post.target])) << noted["post"];
  }
}

// A clip on a share or stick that has stopped answering holds up no other post: the post of it
// waits for the drive on a task of its own, holding nothing another post needs, and posts once
// the drive answers.
TEST_F(PostingCommands, APostOfAClipOnAStuckDriveHoldsUpNoOtherPost) {
  for (const std::string kind : {"bindfs", "exfat"}) {
    SCOPED_TRACE(kind);
    const std::filesystem::path at = out() / ("stick-" + kind);
    std::string why;
    auto drive = testing::StoppableDrive::of_kind(kind, at, why, true);
    if (!drive) GTEST_SKIP() << why;
    const std::filesystem::path far = at / "Lake" / "Clips" / "two.mp4";
    write_file(far, content(80'000));
    drive->stop();
    auto stuck = testing::dispatch_as_the_window(
        app_, "post_to_youtube", {{"title", "Lake day"}, {"path", far.string()}}, sink_);
    const bool handed_over =
        stuck.returned.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    const bool asked = testing::a_thread_waits_on_a_drive(std::chrono::seconds(30));
    auto other = testing::dispatch_as_the_window(
        app_, "post_to_youtube", {{"title", "Lake day"}, {"path", made_.string()}}, sink_);
    const bool answered =
        other.answer.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    drive->resume();
    EXPECT_TRUE(handed_over) << "the dispatch waited for the drive";
    ASSERT_TRUE(asked) << "nothing asked the drive";
    ASSERT_TRUE(answered) << "another post waited for the drive";
    Answer posted = other.answer.get();
    EXPECT_TRUE(posted.ok) << posted.error;
    posted = stuck.answer.get();
    EXPECT_TRUE(posted.ok) << posted.error;
  }
}

// Another account that can write the clip's folder puts a link to a private file of the
// user's under the clip's name once the clip was checked: while the sign-in is renewed, or as
// the platform starts the upload. What is uploaded is the clip that was checked, every byte.
TEST_F(PostingCommands, EachPostUploadsTheClipItCheckedWhateverTheNameLeadsToLater) {
  const std::string clip_bytes = content(80'000);
  const std::string private_bytes(80'000, 'P');
  const std::filesystem::path secret = root() / "private" / "secret.mp4";
  write_file(secret, private_bytes);
  const std::filesystem::path away = made_.parent_path() / "away.mp4";
  std::atomic<bool> swap_now{false};
  auto swap = [&] {
    if (!swap_now.exchange(false)) return;
    std::filesystem::rename(made_, away);
    std::filesystem::create_symlink(secret, made_);
  };
  // The paths where the platform starts the upload.
  const std::set<std::string> starts = {"/v2/post/publish/inbox/video/init/",
                                        "/upload/youtube/v3/videos", "/v25.0/ig-1/media",
                                        "/v25.0/page-1/video_reels", "/rest/videos"};
  bool at_start = false;
  std::vector<std::string> uploaded;
  serve_platform([&](const MockRequest& r) {
    if (to_app(r, "/refresh")) {
      swap();
      return json_answer(200, R"({"accessToken":"fresh","expiresAt":4102444800000})");
    }
    if (at_start && starts.count(r.path())) swap();
    const std::string path = r.path();
    if (path == "/tiktok-up" || path == "/youtube-up" || path == "/linkedin-up" ||
        path.starts_with("/video-upload/") || path.starts_with("/ig-api-upload/")) {
      uploaded.push_back(r.body);
    }
    return every_platform_takes_it(r, server_->origin());
  });
  env_.set("TOVU_TIKTOK_API_URL", server_->origin());
  env_.set("TOVU_YOUTUBE_UPLOAD_URL", server_->origin());
  const std::map<std::string, std::string> keys = {
      {"post_to_tiktok", "tiktok"},       {"post_to_youtube", "youtube"},
      {"post_to_instagram", "instagram"}, {"post_to_facebook", "facebook"},
      {"post_to_linkedin", "linkedin"}};
  for (bool start : {false, true}) {
    for (const Post& post : posts()) {
      SCOPED_TRACE(std::string(post.command) + (start ? " at the upload's start" : " at renewal"));
      const std::string key = keys.at(post.command);
      const std::string member = Json::parse(*stored(key))["memberId"].get<std::string>();
      // A sign-in due for renewal, which the maker's server renews.
      put(key, {"old", 0, "rt", member, "Ann"});
      std::filesystem::remove(made_);
      std::filesystem::remove(away);
      write_file(made_, clip_bytes);
      uploaded.clear();
      at_start = start;
      swap_now = true;
      Json args = post.args;
      args["path"] = made_.string();
      Answer answer = call(post.command, args);
      ASSERT_TRUE(answer.ok) << answer.error;
      EXPECT_FALSE(swap_now) << "the name was changed during the post";
      ASSERT_EQ(uploaded.size(), 1u);
      EXPECT_TRUE(uploaded[0] == clip_bytes) << "the private file was uploaded";
    }
  }
}

}  // namespace
}  // namespace tovu
