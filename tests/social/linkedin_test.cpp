#include "social/linkedin.hpp"

#include <gtest/gtest.h>

#include <map>

#include "platform_fixture.hpp"

namespace tovu {
namespace {

using namespace std::chrono_literals;
using testing::json_answer;
using testing::MockRequest;
using testing::MockResponse;

// Above the 76,800-byte minimum, so a clip of this size passes the size check.
constexpr size_t kSize = 100'000;
constexpr const char* kPlanNotUnderstood = "LinkedIn's answer wasn't one this version understands.";

// Wraps the parts in an otherwise complete plan. "other" is a field the app doesn't know and must
// ignore.
MockResponse plan_answer(const Json& parts) {
  return json_answer(200, Json{{"value",
                                {{"uploadInstructions", parts},
                                 {"uploadToken", "up-token"},
                                 {"video", "urn:li:video:C1"},
                                 {"other", 1}}}}
                              .dump());
}

// Both ends are inclusive: 0 to 59,999 is 60,000 bytes.
Json part(const std::string& path, uint64_t first, uint64_t last) {
  return Json{{"uploadUrl", "ORIGIN" + path}, {"firstByte", first}, {"lastByte", last}};
}

class LinkedIn : public testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    connect("linkedin", "p-1");
  }
  // LinkedIn's answers by step ("init", "finalize", "post", or a part's path); each step not
  // named answers as a LinkedIn that takes everything would. "ORIGIN" in a body stands for the
  // stand-in's own origin.
  void serve_member(
      std::map<std::string, MockResponse> answers,
      std::function<MockResponse(int look)> status = [](int) {
        return json_answer(200, R"({"status":"AVAILABLE"})");
      }) {
    if (!answers.count("init")) {
      // The default plan cuts the clip into 60,000 and 40,000 bytes, so the parts differ in size
      // and a mix-up would show.
      answers["init"] = plan_answer(
          Json::array({part("/part/1", 0, 59'999), part("/part/2", 60'000, kSize - 1)}));
    }
    serve_platform([this, answers, status, looks = 0](const MockRequest& r) mutable {
      std::string step = r.path();
      // Initialize and finalize share one path and differ only in the query, so the full target is
      // compared here.
      if (r.target == "/rest/videos?action=initializeUpload") step = "init";
      if (r.target == "/rest/videos?action=finalizeUpload") step = "finalize";
      if (r.path() == "/rest/posts") step = "post";
      // Looks at the processing are answered before the table of steps is consulted, so they can
      // be set only through status.
      if (r.path().starts_with("/rest/videos/")) return status(++looks);
      MockResponse answer;
      if (auto it = answers.find(step); it != answers.end()) {
        answer = it->second;
      } else if (step.starts_with("/part/")) {
        // substr(6) drops "/part/", so part 1 gets the tag "e1", in quotes as ETags usually are.
        answer = MockResponse{200, "", {{"ETag", "\"e" + step.substr(6) + "\""}}, {}};
      } else if (step == "post") {
        answer = MockResponse{201, "", {{"x-restli-id", "urn:li:share:7"}}, {}};
      } else {
        answer = json_answer(200, "{}");
      }
      // Runs until no marker is left, since a plan holds one in each part's address.
      for (size_t at; (at = answer.body.find("ORIGIN")) != std::string::npos;) {
        answer.body.replace(at, 6, server_->origin());
      }
      return answer;
    });
  }
  std::string post(const std::filesystem::path& path, const std::string& text = "Hi",
                   const std::optional<std::string>& title = std::nullopt,
                   std::chrono::milliseconds limit = 2s) {
    return attempt([&] {
      return post_to_linkedin(app_, sink_, path.string(), text, title, {5ms, limit});
    });
  }
  // The body of the request with that index for the path, or a null Json when there were fewer.
  // For /rest/videos, 0 is the initialize request and 1 the finalize.
  Json sent(const std::string& target, size_t index = 0) {
    auto seen = server_->requests_to(target);
    return seen.size() > index ? Json::parse(seen[index].body) : Json();
  }
};

TEST_F(LinkedIn, PostsTheVideoInItsPlannedPartsWithProgressInOrder) {
  // Part 2's tag comes without quotes while part 1's has them; both must be finalized in the bare
  // form, e1 and e2. The looks go through a 500 and a PROCESSING before the video is available.
  serve_member({{"/part/2", MockResponse{200, "", {{"ETag", "e2"}}, {}}}}, [](int look) {
    if (look == 1) return MockResponse{500, "", {}, {}};
    if (look == 2) return json_answer(200, R"({"status":"PROCESSING"})");
    return json_answer(200, R"({"status":"AVAILABLE"})");
  });
  auto path = clip("clip.MP4", kSize);
  // The name ends in MP4 in capitals, which is accepted. The title loses its leading spaces and is
  // cut from 250 to 200 characters.
  EXPECT_EQ(post(path, "Hi (all) #tovu_app", std::string("  ") + std::string(250, 'T')),
            R"({"url":"https://www.linkedin.com/feed/update/urn:li:share:7/","note":null})");

  for (const auto& r : server_->requests()) {
    if (r.path().starts_with("/part/")) {
      EXPECT_FALSE(r.header("authorization")) << "the token goes only to LinkedIn's API host";
      EXPECT_EQ(r.method, "PUT");
      EXPECT_EQ(r.header("content-type"), "application/octet-stream");
    } else {
      EXPECT_EQ(r.header("authorization"), "Bearer " + token_) << r.target;
      EXPECT_EQ(r.header("linkedin-version"), "202609");
      EXPECT_EQ(r.header("x-restli-protocol-version"), "2.0.0");
    }
  }
  EXPECT_EQ(
      sent("/rest/videos"),
      Json::parse(R"({"initializeUploadRequest":{"owner":"urn:li:person:p-1",)"
                  R"("fileSizeBytes":100000,"uploadCaptions":false,"uploadThumbnail":false}})"));
  // The split must match the plan to the byte: the second part begins exactly where the first
  // ended.
  EXPECT_TRUE(server_->requests_to("/part/1").at(0).body == content(kSize).substr(0, 60'000));
  EXPECT_TRUE(server_->requests_to("/part/2").at(0).body == content(kSize).substr(60'000));
  EXPECT_EQ(sent("/rest/videos", 1),
            Json::parse(R"({"finalizeUploadRequest":{"video":"urn:li:video:C1",)"
                        R"("uploadToken":"up-token","uploadedPartIds":["e1","e2"]}})"));
  // The video's URN is one path segment, so its colons are written as %3A.
  EXPECT_EQ(server_->requests_to("/rest/videos/urn%3Ali%3Avideo%3AC1").size(), 3u);
  // The brackets are escaped, but the underscore in #tovu_app is not, because escaping it would
  // break the hashtag.
  Json expected_post = Json::parse(R"({"author":"urn:li:person:p-1",
      "commentary":"Hi \\(all\\) #tovu_app","visibility":"PUBLIC",
      "distribution":{"feedDistribution":"MAIN_FEED","targetEntities":[],
                      "thirdPartyDistributionChannels":[]},
      "content":{"media":{"id":"urn:li:video:C1","title":""}},
      "lifecycleState":"PUBLISHED","isReshareDisabledByAuthor":false})");
  expected_post["content"]["media"]["title"] = std::string(200, 'T');
  EXPECT_EQ(sent("/rest/posts"), expected_post);
  // Upload progress is the share of bytes sent, scaled to 0.9: after 60,000 of 100,000 bytes it is
  // 0.6 × 0.9 = 0.54.
  EXPECT_EQ(stages(),
            (std::vector<std::string>{"linkedin uploading 0", "linkedin uploading 0.54",
                                      "linkedin uploading 0.9", "linkedin processing 0.92",
                                      "linkedin posting 0.97", "linkedin done 1"}));
}

TEST_F(LinkedIn, TakesOnlyMp4ClipsOfAnAcceptedSize) {
  // The first request is always refused, so a clip that passes the local checks stops there with
  // the limit sentence and is not uploaded.
  serve_member({{"init", json_answer(429, "{}")}});
  const std::string limit = "LinkedIn's limit for today is reached. Try again tomorrow.";
  // Both bounds are inclusive: 75 × 1024 = 76,800 and 500 × 1024 × 1024 = 524,288,000 are
  // accepted, while one byte less or more is not. The ending is compared without regard to case.
  struct Case {
    std::string name;
    uint64_t size;
    std::string sentence;
  } cases[] = {{"a.mov", 100'000, "LinkedIn takes MP4 videos only."},
               {"b.mp4", 76'799, "LinkedIn takes videos from 75 KB to 500 MB."},
               {"c.mp4", 524'288'001, "LinkedIn takes videos from 75 KB to 500 MB."},
               {"d.mp4", 76'800, limit},
               {"e.Mp4", 524'288'000, limit}};
  for (const auto& c : cases) {
    auto path = clip(c.name, 1);
    std::filesystem::resize_file(path, c.size);  // sparse: nothing of it is read here
    size_t before = server_->requests().size();
    EXPECT_EQ(post(path), c.sentence) << c.name;
    // A clip refused for its type or size causes no request at all.
    EXPECT_EQ(server_->requests().size(), before + (c.sentence == limit ? 1 : 0)) << c.name;
  }
}

TEST_F(LinkedIn, RefusalsEndThePostWithoutDone) {
  // The largest last byte a plan can name. For a part from 0 to here, last - first + 1 wraps
  // around to 0, so a length worked out that way would look harmless.
  const uint64_t beyond = std::numeric_limits<uint64_t>::max();
  struct Case {
    // Only the steps named here differ; the rest succeed. A part from 0 to kSize is one byte too
    // long, since the clip's last byte is kSize - 1.
    std::map<std::string, MockResponse> answers;
    // LinkedIn's own text is put on one line and bounded. "Busy", a blank line and 3,000 letters
    // become "Busy " (5 characters), kServerTextChars - 6 letters and an ellipsis, together
    // exactly kServerTextChars.
    std::string sentence;
    bool signed_out = false;
  } cases[] = {
      {{{"init", json_answer(401, "{}")}},
       "LinkedIn signed Tovu out. Connect it again in Settings → Posting.",
       true},
      {{{"init", json_answer(200, R"({"value":{"uploadToken":"t","video":"v"}})")}},
       kPlanNotUnderstood},
      {{{"init", MockResponse{200, "<html>", {}, {}}}}, kPlanNotUnderstood},
      {{{"init", plan_answer(Json::array({part("/part/1", 0, kSize)}))}}, kClipUnreadable},
      {{{"init", plan_answer(Json::array({part("/part/1", 5, beyond)}))}}, kClipUnreadable},
      {{{"init", plan_answer(Json::array({part("/part/1", 0, beyond)}))}}, kClipUnreadable},
      // A part upside down is not one, even after a good part.
      {{{"init", plan_answer(Json::array(
                     {part("/part/1", 0, 59'999), part("/part/2", kSize - 1, 60'000)}))}},
       kPlanNotUnderstood},
      {{{"init", plan_answer(Json::array({Json{
                     {"uploadUrl", "file:///etc/passwd"}, {"firstByte", 0}, {"lastByte", 9}}}))}},
       "LinkedIn couldn't be reached. Check the internet connection."},
      {{{"/part/1", json_answer(403, "{}")}},
       "LinkedIn didn't let Tovu post as you. Connect it again in Settings → Posting and allow "
       "posting."},
      {{{"/part/2", MockResponse{200, "", {}, {}}}},
       "LinkedIn didn't confirm part of the video. Try again."},
      {{{"finalize", json_answer(500, R"({"message":"Busy"})")}},
       "LinkedIn refused the video: Busy"},
      {{{"finalize",
         json_answer(500, Json{{"message", "Busy\n\n" + std::string(3000, 'y')}}.dump())}},
       "LinkedIn refused the video: Busy " + std::string(kServerTextChars - 6, 'y') + "\u2026"},
      {{{"post", json_answer(422, R"({"message":7})")}}, "LinkedIn refused the post (422)."},
      {{{"post", MockResponse{0, "", {}, {}, true}}},
       "LinkedIn couldn't be reached. Check the internet connection."},
  };
  auto path = clip("clip.mp4", kSize);
  for (const auto& c : cases) {
    serve_member(c.answers);
    size_t before = sink_->events().size();
    EXPECT_EQ(post(path), c.sentence);
    EXPECT_EQ(connected(), !c.signed_out) << c.sentence;
    auto seen = stages(before);
    ASSERT_FALSE(seen.empty());
    EXPECT_NE(seen.back(), "linkedin done 1") << c.sentence;
    // A bad second part must also stop the first, so the whole plan has to be checked before the
    // upload begins.
    if (c.sentence == kClipUnreadable || c.sentence == kPlanNotUnderstood) {
      EXPECT_TRUE(server_->requests_to("/part/1").empty()) << "nothing is sent";
    }
    // A 401 forgets the sign-in, while the 403 case keeps it although its sentence also asks to
    // connect again.
    if (c.signed_out) {
      EXPECT_EQ(post(path), "LinkedIn isn't connected. Connect it in Settings → Posting.");
      connect("linkedin", "p-1");
    }
  }

  // A reported processing failure ends the post with LinkedIn's reason, unlike a video that is
  // merely still processing.
  serve_member({}, [](int) {
    return json_answer(200, R"({"status":"PROCESSING_FAILED","processingFailureReason":"Odd"})");
  });
  EXPECT_EQ(post(path), "LinkedIn couldn't use the video: Odd");
}

TEST_F(LinkedIn, PostsWhatLinkedInLeavesOpen) {
  auto path = clip("clip.mp4", kSize);
  // No parts, a video still processing when the wait ends, no post id, a blank title.
  serve_member({{"init", plan_answer(Json::array())}, {"post", MockResponse{201, "", {}, {}}}},
               [](int) { return json_answer(200, R"({"status":"PROCESSING"})"); });
  // When the 30 ms are over, the post is made although the video is still processing. With no post
  // id in the answer, the result points to the feed.
  EXPECT_EQ(post(path, "Hi", std::string("   "), 30ms),
            R"({"url":"https://www.linkedin.com/feed/","note":null})");
  // An empty plan still has to be finalized, with an empty list rather than a missing one.
  EXPECT_EQ(sent("/rest/videos", 1)["finalizeUploadRequest"]["uploadedPartIds"], Json::array());
  // A title of spaces is left out altogether instead of being sent empty.
  EXPECT_FALSE(sent("/rest/posts")["content"]["media"].contains("title"));

  // An odd post id stays one segment of the post's address.
  serve_member({{"post", MockResponse{201, "", {{"x-restli-id", "urn:li:share:1/../x?y"}}, {}}}});
  // Colons stay as they are in this address, but "/" and "?" are escaped so that the id can't add
  // segments or a query.
  EXPECT_EQ(Json::parse(post(path))["url"],
            "https://www.linkedin.com/feed/update/urn:li:share:1%2F..%2Fx%3Fy/");
}

TEST(LinkedInText, EscapesReservedCharactersAndKeepsHashtags) {
  // A "#" stays only if a letter or digit follows, in any script the cases show, such as "é" or an
  // Arabic digit. Underscores are kept inside such a hashtag and escaped elsewhere: in "#tag_1
  // and_" only the last one is. "#_x" doesn't start a hashtag, so both signs are escaped.
  struct Case {
    std::string text, escaped;
  } cases[] = {
      {"(a)", "\\(a\\)"},
      {"snake_case", "snake\\_case"},
      {"#tag_1 and_", "#tag_1 and\\_"},
      {"# no", "\\# no"},
      {"end#", "end\\#"},
      {"#_x", "\\#\\_x"},
      {"#été!", "#été!"},
      {"#a(b)", "#a\\(b\\)"},
      {"*<>@[\\]{|}~", "\\*\\<\\>\\@\\[\\\\\\]\\{\\|\\}\\~"},
      {"#٣ ok", "#٣ ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_linkedin_commentary(c.text), c.escaped) << c.text;
  // Despite its name the helper escapes more than colons: "/" and "?" are encoded too, so the URN
  // stays one path segment.
  EXPECT_EQ(encode_urn_colons("urn:li:video:C5"), "urn%3Ali%3Avideo%3AC5");
  EXPECT_EQ(encode_urn_colons("urn:li:video:a/b?c"), "urn%3Ali%3Avideo%3Aa%2Fb%3Fc");
}

}  // namespace
}  // namespace tovu
