// A post is noted on its clip or highlight by the posting command itself, as soon as the
// platform has taken it: nothing more is asked of the page.
#include "social/post_marks.hpp"

#include <gtest/gtest.h>

#include "clips/commands.hpp"
#include "platform_fixture.hpp"
#include "social/highlight_posts.hpp"

namespace tovu {
namespace {

using testing::is_stamp;
using testing::json_answer;
using testing::read_file;
using testing::write_file;
using testing::MockRequest;
using testing::MockResponse;

// Names the clips file on disk and is sent as `fileHash` in the marks, so the two have to agree
// for a mark to find its clip.
constexpr const char* kHash = "0123abcd";
// Expected in two places: as the refusal before a post goes out, and inside the note of a post
// that went out but lost its clip on the way.
constexpr const char* kClipGoneText =
    "That clip isn't in the list any more. Find clips again, or reopen this video.";
constexpr const char* kUnreadablePlans = "Tovu couldn't read the posting plans of its highlights.";

class PostMarks : public testing::PlatformTest {
 protected:
  // made_ has to be set before put_clips, which stores its path in the clip. The handler reads
  // during_ and refuse_ at each request, so a test can set them after this has run.
  void SetUp() override {
    PlatformTest::SetUp();
    connect("facebook", "page-1");
    made_ = clip("Lake/Clips/one.mp4", 5000);
    put_clips(10, 20);
    // A Facebook Page that takes every Reel; `during` runs while the video goes up.
    serve_platform([this](const MockRequest& r) {
      if (r.path() == "/v25.0/page-1/video_reels") {
        // Each post calls this path twice. Only the call after the start phase heeds refuse_, so a
        // refused post has already uploaded its video.
        if (r.body.starts_with("upload_phase=start")) return json_answer(200, R"({"video_id":"v-1"})");
        return refuse_ ? json_answer(403, "") : json_answer(200, R"({"success":true})");
      }
      if (r.path().starts_with("/video-upload/")) {
        // Runs before the upload is answered, so whatever it changes on disk is there before the
        // command can go on to publish and note the post.
        if (during_) during_();
        return json_answer(200, R"({"success":true})");
      }
      if (r.path() == "/v25.0/v-1") return json_answer(200, R"({"status":{"video_status":"ready"}})");
      return MockResponse{404, "", {}, {}};
    });
  }
  std::filesystem::path clips_file() const { return work() / "clips" / (std::string(kHash) + ".json"); }
  // One clip at these bounds, made into made_, with a plan that goes to TikTok and Facebook.
  void put_clips(double start, double end, const std::string& made = "") {
    // Replaces the whole file, including any note of an earlier post. Called from during_, it
    // plays an edit made while the post is under way.
    Json clip{{"start_s", start},
              {"end_s", end},
              {"kept", true},
              {"saved", {{"path", made.empty() ? made_.string() : made}}},
              {"post", {{"to", {"tiktok", "facebook"}}, {"text", {{"all", "Lake day"}}}}}};
    write_file(clips_file(), Json{{"file_hash", kHash}, {"clips", {clip}}}.dump());
  }
  // Read from disk on each call, so a test sees what the command wrote and not a copy from before
  // it.
  Json stored_clip() { return Json::parse(read_file(clips_file()))["clips"][0]; }
  Json facebook(const Json& mark) {
    return Json{{"path", made_.string()}, {"description", "Hi"}, {"mark", mark}};
  }
  static Json clip_mark(double start = 10, double end = 20) {
    return Json{{"fileHash", kHash}, {"startS", start}, {"endS", end}};
  }

  std::filesystem::path made_;
  std::function<void()> during_;
  bool refuse_ = false;
};

TEST_F(PostMarks, TheCommandNotesTheClipsPostWithoutTheRestOfItsPlanChanging) {
  // The mark is 0.004 s off the stored 10 and 20 at either end and still finds the clip: bounds
  // need not match to the last digit.
  Answer first = call("post_to_facebook", facebook(clip_mark(10.004, 19.996)));
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.reply.json, Json::parse(R"({"url":"https://www.facebook.com/reel/v-1","note":null})"));
  Json post = stored_clip()["post"];
  EXPECT_TRUE(is_stamp(post["posted"]["facebook"])) << post;
  EXPECT_EQ(post["to"], Json({"tiktok", "facebook"}));
  EXPECT_EQ(post["text"], Json({{"all", "Lake day"}}));
  EXPECT_FALSE(stored_clip().contains("edited_at")) << "noting a post is no edit of the clip";

  // Posting it again ("Post again") goes out and keeps one note for the platform.
  ASSERT_TRUE(call("post_to_facebook", facebook(clip_mark())).ok);
  EXPECT_EQ(stored_clip()["post"]["posted"].size(), 1u);
  // Two posts of two calls each, start and finish: the second post is sent in full although the
  // first is already noted.
  EXPECT_EQ(server_->requests_to("/v25.0/page-1/video_reels").size(), 4u);
}

TEST_F(PostMarks, AClipTrimmedWhileItsPostWentOutIsFoundByItsMadeFile) {
  // The mark says 10 to 20 and passes the check before the post. By the time of the note the clip
  // starts at 11, and only its saved path still ties it to the post.
  during_ = [this] { put_clips(11, 20); };
  ASSERT_TRUE(call("post_to_facebook", facebook(clip_mark())).ok);
  EXPECT_EQ(stored_clip()["start_s"], 11);
  EXPECT_TRUE(is_stamp(stored_clip()["post"]["posted"]["facebook"]));
}

TEST_F(PostMarks, AHighlightsPostIsNotedInTheWorkFoldersHighlightPlans) {
  ASSERT_TRUE(call("set_highlight_post",
                   {{"runId", 7}, {"post", {{"to", {"linkedin", "facebook"}}, {"coverS", 2.5}}}})
                  .ok);
  ASSERT_TRUE(call("post_to_facebook", facebook({{"fileHash", kHash}, {"runId", 7}})).ok);
  // Run 9 has no plan yet, unlike run 7, so this note has to create one.
  ASSERT_TRUE(call("post_to_facebook", facebook({{"fileHash", kHash}, {"runId", 9}})).ok);
  Answer plans = call("highlight_posts");
  ASSERT_TRUE(plans.ok) << plans.error;
  ASSERT_EQ(plans.reply.json.size(), 2u);
  Json seven = plans.reply.json[0];
  EXPECT_EQ(seven["run_id"], 7);
  EXPECT_EQ(seven["post"]["to"], Json({"linkedin", "facebook"}));
  EXPECT_EQ(seven["post"]["cover_s"], 2.5);
  EXPECT_TRUE(is_stamp(seven["post"]["posted"]["facebook"]));
  // A highlight without a plan gets one that goes where it went.
  EXPECT_EQ(plans.reply.json[1]["post"]["to"], Json({"facebook"}));
  // The highlight marks carry the same file hash as the clip, and the posted file is the clip's
  // own, yet the clip's plan must stay without a note.
  EXPECT_EQ(stored_clip()["post"].value("posted", Json::object()), Json::object());
}

// The page changes a plan from the one it read; a post noted between that read and the
// page's write is not written over.
TEST_F(PostMarks, APostNotedBetweenThePagesReadAndItsWriteSurvivesTheWrite) {
  register_clips_commands(app_.dispatcher);
  Answer read = call("clips", {{"fileHash", kHash}});
  ASSERT_TRUE(read.ok) << read.error;
  // Taken before the post, so neither this nor the copy changed below holds the Facebook stamp.
  const Json base = read.reply.json["clips"][0]["post"];
  ASSERT_TRUE(call("post_to_facebook", facebook(clip_mark())).ok);
  Json skipped = base;
  skipped["skip"] = true;
  // `post` and `postBase` differ only in `skip`, so that is the page's one change. The stamp is
  // missing from both, which must not count as the page removing it.
  Answer written = call("edit_clip", {{"fileHash", kHash},
                                      {"startS", 10},
                                      {"endS", 20},
                                      {"edit", {{"post", skipped}, {"postBase", base}}}});
  ASSERT_TRUE(written.ok) << written.error;
  Json post = stored_clip()["post"];
  EXPECT_EQ(post["skip"], true);
  EXPECT_TRUE(is_stamp(post["posted"]["facebook"])) << post;

  // A highlight without a plan yet: the page read none and makes one.
  ASSERT_TRUE(call("post_to_facebook", facebook({{"fileHash", kHash}, {"runId", 7}})).ok);
  // The post above has already made a plan going to Facebook alone. Against an empty base, the
  // page's targets and text replace it while the stamp stays.
  Answer plans = call("set_highlight_post",
                      {{"runId", 7},
                       {"post", {{"to", {"reels", "facebook"}}, {"text", {{"all", "Swim"}}}}},
                       {"base", Json::object()}});
  ASSERT_TRUE(plans.ok) << plans.error;
  Json seven = plans.reply.json[0]["post"];
  EXPECT_EQ(seven["to"], Json({"reels", "facebook"}));
  EXPECT_EQ(seven["text"], Json({{"all", "Swim"}}));
  EXPECT_TRUE(is_stamp(seven["posted"]["facebook"])) << seven;
}

TEST_F(PostMarks, AMarkThatNamesNothingKnownIsRefusedBeforeAnythingGoesOut) {
  // The clip points to another file, so the 30 to 40 mark below can't be matched through the path
  // of the file being posted.
  put_clips(10, 20, (out() / "Lake" / "Clips" / "older.mp4").string());
  // A mark names a clip by both bounds or a highlight by its run. Half a pair of bounds, or bounds
  // together with a run, gets the same sentence. "ffff" passes as a hash and fails only because it
  // has no clips file.
  struct Case {
    Json mark;
    std::string sentence;
  } cases[] = {
      {clip_mark(30, 40), kClipGoneText},
      {{{"fileHash", kHash}, {"startS", 10}}, kUnmarkedPost},
      {{{"fileHash", kHash}, {"startS", 10}, {"endS", 20}, {"runId", 3}}, kUnmarkedPost},
      {{{"fileHash", kHash}, {"runId", 0}}, kUnknownHighlight},
      {{{"fileHash", "../../etc"}, {"startS", 10}, {"endS", 20}}, "That isn't a video Tovu knows."},
      {{{"fileHash", "ffff"}, {"startS", 10}, {"endS", 20}},
       "Tovu couldn't open its list of clips. (No such file or directory)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error("post_to_facebook", facebook(c.mark)), c.sentence) << c.mark;
  }
  // Not even the start phase was requested, so each mark is checked before the platform is
  // contacted.
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(PostMarks, AFailedPostNotesNothingAndANoteThatCannotBeWrittenIsSaid) {
  // Both the bounds and the saved path change during the upload, which leaves nothing to find the
  // clip by. The post still succeeds, and the reply's note tells the user.
  during_ = [this] { put_clips(50, 60, "/elsewhere.mp4"); };
  Answer posted = call("post_to_facebook", facebook(clip_mark()));
  ASSERT_TRUE(posted.ok) << "the post went out: " << posted.error;
  EXPECT_EQ(posted.reply.json["note"],
            std::string("Posted, but Tovu couldn't note it here (") + kClipGoneText +
                "). Mark it posted.");

  during_ = nullptr;
  refuse_ = true;
  // Puts back the clip that the first half replaced. Otherwise the mark would be refused before
  // the post reached Facebook's 403.
  put_clips(10, 20);
  const std::string before = read_file(clips_file());
  EXPECT_EQ(error("post_to_facebook", facebook(clip_mark())), "Facebook refused the post (403).");
  EXPECT_EQ(read_file(clips_file()), before);
}

TEST_F(PostMarks, HighlightPlansAreHeldToAClipPlansRules) {
  // The repeated "reels" is kept once, "myspace" is dropped and "soon" becomes null rather than
  // failing the command. Fields not given are filled in.
  Answer set = call("set_highlight_post",
                    {{"runId", 12},
                     {"post", {{"to", {"reels", "reels", "myspace"}}, {"when", "soon"}, {"skip", true}}}});
  ASSERT_TRUE(set.ok) << set.error;
  EXPECT_EQ(set.reply.json, Json::parse(R"([{"run_id":12,"post":{"to":["reels"],"text":{},
    "when":null,"posted":{},"skip":true,"cover_s":null}}])"));
  EXPECT_EQ(error("set_highlight_post", {{"runId", -4}, {"post", Json::object()}}), kUnknownHighlight);
  // A fraction is turned down as an argument of the wrong kind, while -4 is a whole number and
  // gets as far as the highlight check.
  EXPECT_EQ(error("set_highlight_post", {{"runId", 1.5}, {"post", Json::object()}}),
            "The command “set_highlight_post” can't use the value of “runId”: it must be a whole "
            "number.");
}

TEST_F(PostMarks, AHighlightPlansFileThatDoesNotReadIsNeverRewritten) {
  // In turn: a key given twice, a run number with a leading zero, a stamp that is a number, an
  // array at the top level, and JSON that breaks off.
  for (const std::string text :
       {R"({"plans":{"7":{"to":["reels"],"to":["x"]}}})", R"({"plans":{"07":{}}})",
        R"({"plans":{"7":{"posted":{"reels":5}}}})", R"([1,2])", "{\"plans\":"}) {
    write_file(highlight_posts_path(), text);
    EXPECT_TRUE(error("highlight_posts").starts_with(kUnreadablePlans)) << text;
    EXPECT_TRUE(error("set_highlight_post", {{"runId", 7}, {"post", Json::object()}})
                    .starts_with(kUnreadablePlans));
    // Unreadable plans don't stop the post itself; it goes out and succeeds without being noted in
    // the file.
    EXPECT_TRUE(call("post_to_facebook", facebook({{"fileHash", kHash}, {"runId", 7}})).ok);
    // Holds after a read, a plan change and a post's note, so none of the three replaces the
    // user's plans with a fresh file.
    EXPECT_EQ(read_file(highlight_posts_path()), text);
  }
}

}  // namespace
}  // namespace tovu
