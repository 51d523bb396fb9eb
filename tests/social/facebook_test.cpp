#include "social/facebook.hpp"

#include <gtest/gtest.h>

#include "platform_fixture.hpp"
#include "social/graph.hpp"

namespace tovu {
namespace {

using namespace std::chrono_literals;
using testing::json_answer;
using testing::MockRequest;
using testing::MockResponse;

class Facebook : public testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    connect("facebook", "page-1");
  }
  // Returns the result as JSON or the error sentence as plain text, so both can be compared as
  // strings. Looks at the processing are 5 ms apart and stop after limit.
  std::string post(const std::filesystem::path& path, const std::string& description = "Hi",
                   std::chrono::milliseconds limit = 2s) {
    return attempt([&] {
      return post_to_facebook(app_, sink_, path.string(), description, {}, {5ms, limit});
    });
  }
  // A Page that starts, takes the upload and finishes; `status` answers the processing looks.
  // The start answer hands back `upload_url` when it is given, on the stand-in itself when it
  // begins with "/".
  void serve_page(std::function<MockResponse(int look)> status,
                  const std::optional<std::string>& upload_url = std::nullopt) {
    // The counter lives in the handler, so each call to serve_page() starts again at look 1.
    serve_platform([this, status, upload_url, looks = 0](const MockRequest& r) mutable {
      if (r.path() == "/v25.0/page-1/video_reels") {
        // Start and finish go to the same path and differ only in the form body, so the body's
        // beginning decides which one this is.
        if (!r.body.starts_with("upload_phase=start"))
          return json_answer(200, R"({"success":true})");
        Json start{{"video_id", "v-1"}};
        if (upload_url) {
          start["upload_url"] =
              upload_url->starts_with("/") ? server_->origin() + *upload_url : *upload_url;
        }
        return json_answer(200, start.dump());
      }
      if (r.path() == "/v25.0/v-1") return status(++looks);
      // This also answers the upload itself, whatever path it was sent to.
      return MockResponse{200, R"({"success":true})", {}, {}};
    });
  }
};

TEST_F(Facebook, PostsTheReelWithProgressInOrderAndFollowsItsProcessing) {
  // The second look fails with a 500. Such a failure must not end the post, since a later look can
  // still find the video ready.
  serve_page([](int look) {
    if (look == 1) return json_answer(200, R"({"status":{"video_status":"processing"}})");
    if (look == 2) return MockResponse{500, "not json", {}, {}};
    return json_answer(200, R"({"status":{"video_status":"ready"}})");
  });
  auto path = clip("clip.mp4", 70000);
  // The description is trimmed and then percent-encoded. A bare "&" would end the form field
  // early, so "Hi & bye!" must travel as Hi%20%26%20bye%21.
  EXPECT_EQ(post(path, "  Hi & bye!\n"),
            R"({"url":"https://www.facebook.com/reel/v-1","note":null})");

  auto reels = server_->requests_to("/v25.0/page-1/video_reels");
  ASSERT_EQ(reels.size(), 2u);
  EXPECT_EQ(reels[0].body, "upload_phase=start&access_token=" + token_);
  EXPECT_EQ(reels[0].header("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(reels[1].body,
            "upload_phase=finish&video_id=v-1&video_state=PUBLISHED&description=Hi%20%26%20bye%21"
            "&access_token=" +
                token_);
  // serve_page() was given no upload address, so the upload goes to the default path built from
  // the video id.
  auto up = server_->requests_to("/video-upload/v25.0/v-1");
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].method, "POST");
  EXPECT_EQ(up[0].header("authorization"), "OAuth " + token_);
  EXPECT_EQ(up[0].header("offset"), "0");
  EXPECT_EQ(up[0].header("file_size"), "70000");
  // Compared inside EXPECT_TRUE so that a mismatch doesn't print 70,000 bytes.
  EXPECT_TRUE(up[0].body == content(70000));
  auto looks = server_->requests_to("/v25.0/v-1");
  ASSERT_EQ(looks.size(), 3u) << "a look that is not ready is made again";
  EXPECT_EQ(looks[0].target, "/v25.0/v-1?fields=status&access_token=" + token_);
  // The upload fills progress up to 0.9, and the finish comes before processing, since a Reel is
  // handed over first and processed afterwards.
  EXPECT_EQ(stages(), (std::vector<std::string>{"facebook uploading 0", "facebook posting 0.9",
                                                "facebook processing 0.95", "facebook done 1"}));
}

TEST_F(Facebook, UploadsWhereTheStartAnswerSaysOnlyOnMetasOwnHosts) {
  auto path = clip("clip.mov", 10);
  testing::MockServer other([](const MockRequest&) { return MockResponse{200, "{}", {}, {}}; });
  auto ready = [](int) { return json_answer(200, R"({"status":{"video_status":"ready"}})"); };
  // One address that isn't on the web, one on a different local server and one with another
  // scheme. All three end like a failed connection.
  for (const std::string& hostile : {std::string("file:///etc/passwd"), other.origin() + "/steal",
                                     std::string("ftp://127.0.0.1/up")}) {
    serve_page(ready, hostile);
    EXPECT_EQ(post(path), "Facebook couldn't be reached. Check the internet connection.")
        << hostile;
    // No look at the processing means the post stopped at the upload and didn't go on to finish a
    // Reel without a video.
    EXPECT_TRUE(server_->requests_to("/v25.0/v-1").empty());
  }
  EXPECT_TRUE(other.requests().empty()) << "the token never goes to another host";

  serve_page(ready, "/custom/up");
  EXPECT_EQ(Json::parse(post(path))["url"], "https://www.facebook.com/reel/v-1");
  EXPECT_EQ(server_->requests_to("/custom/up").size(), 1u);
}

TEST_F(Facebook, RefusalsAndFailedProcessingEndThePostWithoutDone) {
  auto path = clip("clip.mp4", 10);
  // Each answer breaks one step of the post. signed_out marks the case after which the stored
  // sign-in must be gone.
  struct Case {
    testing::MockServer::Handler answer;
    std::string sentence;
    bool signed_out;
  } cases[] = {
      {[](const MockRequest&) {
         // Code 190 decides here although a subcode is present; the subcode must not change the
         // sentence or keep the sign-in.
         return json_answer(400, R"({"error":{"code":190,"error_subcode":2207042}})");
       },
       "Facebook signed Tovu out. Connect it again in Settings → Posting.", true},
      {[](const MockRequest&) { return json_answer(200, R"({"video_id":7})"); },
       "Facebook didn't start the upload. Try again.", false},
      {[](const MockRequest& r) {
         if (r.path().starts_with("/video-upload/")) {
           // When both texts are present, error_user_msg is shown rather than message.
           return json_answer(400,
                              R"({"error":{"message":"too big","error_user_msg":"Too long"}})");
         }
         return json_answer(200, R"({"video_id":"v-1"})");
       },
       "Facebook refused the video: Too long", false},
      {[](const MockRequest& r) {
         // With an empty body there is no text to quote, so the sentence gives the status, 403.
         if (r.body.starts_with("upload_phase=finish")) return json_answer(403, "");
         return json_answer(200, R"({"video_id":"v-1"})");
       },
       "Facebook refused the post (403).", false},
      {[](const MockRequest& r) {
         if (r.path() == "/v25.0/v-1") {
           // The reason sits deep inside processing_phase; the next case leaves it out and expects
           // the sentence to end without one.
           return json_answer(
               200,
               R"({"status":{"video_status":"error","processing_phase":{"error":{"message":"Bad codec"}}}})");
         }
         return json_answer(200, R"({"video_id":"v-1"})");
       },
       "Facebook couldn't use the video: Bad codec", false},
      {[](const MockRequest& r) {
         if (r.path() == "/v25.0/v-1")
           return json_answer(200, R"({"status":{"video_status":"error"}})");
         return json_answer(200, R"({"video_id":"v-1"})");
       },
       "Facebook couldn't use the video.", false},
      {[](const MockRequest&) {
         return MockResponse{0, "", {}, {}, true};
       },
       "Facebook couldn't be reached. Check the internet connection.", false},
  };
  for (const auto& c : cases) {
    serve_platform(c.answer);
    // The sink collects events over all cases, so stages(before) limits the checks to this post.
    size_t before = sink_->events().size();
    EXPECT_EQ(post(path), c.sentence);
    EXPECT_EQ(connected(), !c.signed_out) << c.sentence;
    auto seen = stages(before);
    // Stops here if nothing was reported, because front() and back() need at least one event.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "facebook uploading 0");
    EXPECT_NE(seen.back(), "facebook done 1") << c.sentence;
    if (c.signed_out) {
      // The refusal removed the sign-in, so a second post fails for want of one. The connect after
      // it restores the state that the next cases need.
      EXPECT_EQ(post(path), "Facebook isn't connected. Connect it in Settings → Posting.");
      connect("facebook", "page-1");
    }
  }
}

TEST_F(Facebook, AReelFacebookTookIsReportedPostedWhateverItsProcessingDoes) {
  auto path = clip("clip.mp4", 10);
  // Still processing when the time is up: posted, with its page.
  serve_page([](int) { return json_answer(200, R"({"status":{"video_status":"processing"}})"); });
  // With 30 ms and looks 5 ms apart the video is still processing at the end, and that counts as
  // posted without a note.
  EXPECT_EQ(post(path, "Hi", 30ms), R"({"url":"https://www.facebook.com/reel/v-1","note":null})");
  EXPECT_FALSE(server_->requests_to("/v25.0/v-1").empty());

  // The answer lost after Facebook took the Reel: posted, with a note, so it is not sent twice.
  serve_page([](int) { return MockResponse{0, "", {}, {}, true}; });
  size_t before = sink_->events().size();
  Json result = Json::parse(post(path));
  EXPECT_EQ(result["url"], "https://www.facebook.com/reel/v-1");
  EXPECT_EQ(result["note"], kFacebookUnheard);
  EXPECT_EQ(stages(before).back(), "facebook done 1");

  // Published through the publishing phase before the video is ready.
  serve_page([](int) {
    return json_answer(
        200,
        R"({"status":{"video_status":"processing","publishing_phase":{"status":"complete"}}})");
  });
  // The publishing phase being complete is enough. One look settles it, although video_status
  // still says processing.
  EXPECT_EQ(Json::parse(post(path))["note"], nullptr);
  EXPECT_EQ(server_->requests_to("/v25.0/v-1").size(), 1u);
}

TEST_F(Facebook, ItsIdsStayInsideTheirPathSegments) {
  // A page id that would lead to another path and add a query if it were put into the address as
  // it is.
  connect("facebook", "../me?x=1");
  serve_platform([](const MockRequest& r) {
    if (r.body.starts_with("upload_phase=start"))
      return json_answer(200, R"({"video_id":"a/b#c"})");
    // path() is still percent-encoded here, so the match itself proves that the slash and the "#"
    // were escaped.
    if (r.path() == "/v25.0/a%2Fb%23c")
      return json_answer(200, R"({"status":{"video_status":"ready"}})");
    return json_answer(200, "{}");
  });
  Json result = Json::parse(post(clip("clip.mp4", 10)));
  EXPECT_EQ(result["url"], "https://www.facebook.com/reel/a%2Fb%23c");
  // Two requests, the start and the finish. The dots stay, but with the slash written as %2F the
  // id can't climb out of its segment.
  EXPECT_EQ(server_->requests_to("/v25.0/..%2Fme%3Fx%3D1/video_reels").size(), 2u);
  EXPECT_EQ(server_->requests_to("/video-upload/v25.0/a%2Fb%23c").size(), 1u);
}

TEST_F(Facebook, GraphErrorsReadTheCodeThenTheTexts) {
  // Tried from code to text: code 190 means signed out and code 9 a daily limit, even with the
  // same subcode. Code 368 gives the slow-down sentence although a message is present. An unlisted
  // code shows its message, and without one the status is given. A code of 190.0 isn't an integer,
  // so it is not read as 190.
  struct Case {
    std::string key;
    long status;
    std::string body;
    std::string sentence;
  } cases[] = {
      {"instagram", 400, R"({"error":{"code":190,"error_subcode":2207042}})",
       "Instagram signed Tovu out. Connect it again in Settings → Posting."},
      {"instagram", 400, R"({"error":{"code":9,"error_subcode":2207042}})",
       "Instagram's limit on posts from apps today is reached. Try again tomorrow."},
      {"facebook", 400, R"({"error":{"code":368,"message":"m"}})",
       "Facebook asked Tovu to slow down. Try again in a few minutes."},
      {"facebook", 400, R"({"error":{"code":200}})",
       "Facebook didn't let Tovu post as you. Connect it again in Settings → Posting and allow "
       "posting."},
      {"facebook", 400, R"({"error":{"code":1,"message":"Plain"}})",
       "Facebook refused the Reel: Plain"},
      {"facebook", 400, R"({"error":{"code":190.0}})", "Facebook refused the Reel (400)."},
      {"facebook", 500, "<html>", "Facebook refused the Reel (500)."},
  };
  connect("instagram", "ig-1");
  connect("facebook", "page-1");
  for (const auto& c : cases) {
    HttpResponse answer;
    answer.status = c.status;
    answer.body = c.body;
    EXPECT_EQ(map_meta_error({app_, token_}, c.key, "the Reel", answer), c.sentence) << c.body;
  }
  EXPECT_FALSE(stored("instagram")) << "code 190 forgets the sign-in";
  // Facebook's cases include code 200 and 190.0, and neither may remove the sign-in.
  EXPECT_TRUE(stored("facebook"));
}

}  // namespace
}  // namespace tovu
