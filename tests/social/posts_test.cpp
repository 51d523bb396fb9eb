#include "social/posts.hpp"

#include <gtest/gtest.h>

#include "social_fixture.hpp"

namespace tovu {
namespace {

using testing::json_answer;
using testing::kDayMs;
using testing::MockRequest;
using testing::MockResponse;

class Posts : public testing::SocialTest {
 protected:
  // Both tokens have a day left and no refresh token, so the deletions can send them as stored.
  void SetUp() override {
    SocialTest::SetUp();
    put("linkedin", {"li-token", get_unix_time_ms() + kDayMs, std::nullopt, "m", "Ann"});
    put("facebook", {"fb-token", get_unix_time_ms() + kDayMs, std::nullopt, "page", "Ann"});
  }
  // Serves LinkedIn's and the Graph API's stand-in.
  void serve_platforms(testing::MockServer::Handler handler) {
    serve(std::move(handler));
    env_.set("TOVU_LINKEDIN_API_URL", server_->origin());
    env_.set("TOVU_GRAPH_API_URL", server_->origin());
  }
  // Folds success and failure into one string, so a table can hold either. A command that succeeds
  // without a reply gives "null"; a failed one gives its error sentence.
  std::string outcome(const std::string& name, const Json& args) {
    Answer a = call(name, args);
    return a.ok ? to_compact(a.reply.json) : a.error;
  }
};

TEST_F(Posts, OpensOnlyPostsTovuMade) {
  // The match is on exact scheme, host and path. YouTube passes under /shorts/ but not /watch,
  // Facebook passes with https but not http, and capitals in the host are enough for a refusal.
  struct Case {
    std::string url;
    bool opened;
  } cases[] = {
      {"https://www.linkedin.com/feed/update/urn:li:share:1/", true},
      {"https://www.youtube.com/shorts/abc", true},
      {"https://www.instagram.com/reel/xyz/", true},
      {"https://www.facebook.com/reel/123", true},
      {"https://www.tiktok.com/@ann/video/1", false},
      {"https://www.LinkedIn.com/feed/update/urn:li:share:1/", false},
      {"https://www.youtube.com/watch?v=abc", false},
      {"http://www.facebook.com/reel/123", false},
      {"file:///etc/passwd", false},
      {"", false},
  };
  for (const auto& c : cases) {
    size_t before = desktop_->opened_now().size();
    EXPECT_EQ(outcome("open_post", {{"url", c.url}}), c.opened ? "null" : "Tovu only opens posts it made.")
        << c.url;
    // The bool counts as 0 or 1, so a refused address must leave the number of opened pages as it
    // was.
    EXPECT_EQ(desktop_->opened_now().size(), before + c.opened) << c.url;
    if (c.opened) {
      EXPECT_EQ(desktop_->opened_now().back(), c.url);
    }
  }
  // Set after the loop, since from here on opening fails. The address is a good one, so the error
  // comes from the desktop, whose own reason ends up in the brackets.
  desktop_->failure = "no browser";
  EXPECT_EQ(outcome("open_post", {{"url", "https://www.youtube.com/shorts/abc"}}),
            "Tovu couldn't open your browser. (no browser)");
}

TEST_F(Posts, OpensUploadPagesWithTheTextWhereThePageTakesIt) {
  // Text is trimmed and then percent-encoded: " Hello world\n" becomes Hello%20world. Blank or
  // null text drops the whole parameter instead of sending an empty one, and Facebook's page gets
  // no text even when some is given.
  struct Case {
    Json args;
    std::string opened;
  } cases[] = {
      {{{"platform", "linkedin"}, {"text", " Hello world\n"}},
       "https://www.linkedin.com/feed/?shareActive=true&text=Hello%20world"},
      {{{"platform", "linkedin"}, {"text", "   "}}, "https://www.linkedin.com/feed/?shareActive=true"},
      {{{"platform", "x"}, {"text", "a&b=c #1"}}, "https://x.com/intent/post?text=a%26b%3Dc%20%231"},
      {{{"platform", "x"}, {"text", nullptr}}, "https://x.com/intent/post"},
      {{{"platform", "facebook"}, {"text", "ignored"}}, "https://www.facebook.com/reels/create"},
      {{{"platform", "shorts"}}, "https://www.youtube.com/upload"},
      {{{"platform", "tiktok"}}, "https://www.tiktok.com/tiktokstudio/upload"},
      {{{"platform", "reels"}}, "https://www.instagram.com/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome("open_upload_page", c.args), "null") << c.args;
    EXPECT_EQ(desktop_->opened_now().back(), c.opened);
  }
  // Platform keys are matched exactly: "x" opened a page above, while "X" is unknown.
  for (const char* key : {"youtube", "X", "instagram", ""}) {
    EXPECT_EQ(outcome("open_upload_page", {{"platform", key}}), "Tovu doesn't know that platform.");
  }
}

TEST_F(Posts, DeletesLinkedInPostsAndFacebookReels) {
  // An empty 204 has to count as success for both platforms, so the reply can't be parsed as JSON
  // without checking.
  serve_platforms([](const MockRequest&) { return MockResponse{204, "", {}, {}}; });
  EXPECT_EQ(outcome("delete_post", {{"url", "https://www.linkedin.com/feed/update/urn:li:share:123/"}}),
            "null");
  // Both trailing slashes are dropped, leaving 987 as the id in the request below.
  EXPECT_EQ(outcome("delete_post", {{"url", "https://www.facebook.com/reel/987//"}}), "null");
  EXPECT_EQ(outcome("delete_post",
                    {{"url", "https://www.linkedin.com/feed/update/urn:li:share:1/../../x?y#z"}}),
            "null");
  auto sent = server_->requests();
  // Stops the test here if a request is missing, because the lines below index into the list.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].method, "DELETE");
  EXPECT_EQ(sent[0].target, "/rest/posts/urn%3Ali%3Ashare%3A123");
  EXPECT_EQ(sent[0].header("authorization"), "Bearer li-token");
  EXPECT_EQ(sent[0].header("linkedin-version"), "202609");
  EXPECT_EQ(sent[0].header("x-restli-protocol-version"), "2.0.0");
  EXPECT_EQ(sent[0].header("x-restli-method"), "DELETE");
  EXPECT_EQ(sent[1].method, "DELETE");
  // The Graph API gets its token in the query, LinkedIn in the authorization header; neither uses
  // the other's way.
  EXPECT_EQ(sent[1].target, "/v25.0/987?access_token=fb-token");
  EXPECT_FALSE(sent[1].header("authorization"));
  EXPECT_EQ(sent[2].target, "/rest/posts/urn%3Ali%3Ashare%3A1%2F..%2F..%2Fx%3Fy%23z")
      << "the URN stays one segment of the path";
}

TEST_F(Posts, DeletingRefusesWhatItCannotDeleteAndSaysWhy) {
  // The order of the tests matters: the share:401 path also starts with /rest/posts/, so it must
  // be picked out before the general 422. Facebook paths are compared without the query that
  // carries the token.
  serve_platforms([](const MockRequest& r) {
    if (r.path().starts_with("/rest/posts/urn%3Ali%3Ashare%3A401")) return json_answer(401, "{}");
    if (r.path().starts_with("/rest/posts/")) return json_answer(422, R"({"message":"Gone."})");
    if (r.path() == "/v25.0/190") return json_answer(400, R"({"error":{"code":190}})");
    // The code here isn't a whole number. It must not upset reading the error: the message is
    // still shown and the sign-in stays.
    return json_answer(400, R"({"error":{"code":1.5,"message":"Bad id."}})");
  });
  const std::string li = "https://www.linkedin.com/feed/update/";
  const std::string fb = "https://www.facebook.com/reel/";
  struct Case {
    std::string url, sentence;
    // Key of the sign-in that must be gone afterwards, or null where nothing is checked. Those
    // rows come last for their platform, since the rows before them still need the sign-in.
    const char* forgotten;
  } cases[] = {
      {"https://www.youtube.com/shorts/abc", "Delete that post on the platform itself.", nullptr},
      {"https://www.instagram.com/reel/x", "Delete that post on the platform itself.", nullptr},
      {li + "share:1", "That isn't a LinkedIn post Tovu made.", nullptr},
      {fb + "12a", "That isn't a Facebook Reel Tovu made.", nullptr},
      {fb, "That isn't a Facebook Reel Tovu made.", nullptr},
      {li + "urn:li:share:2", "LinkedIn refused deleting the post: Gone.", nullptr},
      {fb + "5", "Facebook refused deleting the Reel: Bad id.", nullptr},
      {li + "urn:li:share:401",
       "LinkedIn signed Tovu out. Connect it again in Settings → Posting.", "linkedin"},
      {fb + "190", "Facebook signed Tovu out. Connect it again in Settings → Posting.",
       "facebook"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome("delete_post", {{"url", c.url}}), c.sentence) << c.url;
    if (c.forgotten) {
      EXPECT_FALSE(stored(c.forgotten)) << c.url;
    }
  }
  // The four are share:2, 5, share:401 and 190. The other five rows are refused before anything is
  // sent.
  EXPECT_EQ(server_->requests().size(), 4u) << "only well-formed posts reach the platforms";

  // In the table this same address got the sentence about Reels; by now the 190 answer has removed
  // the Facebook sign-in.
  EXPECT_EQ(outcome("delete_post", {{"url", fb + "12a"}}),
            "Facebook isn't connected. Connect it in Settings → Posting.")
      << "the sign-in is checked before the address's id";
  // The 401 row removed this sign-in. Without putting it back, the answer would be that LinkedIn
  // isn't connected, and the closed address would never be tried.
  put("linkedin", {"li-token", get_unix_time_ms() + kDayMs, std::nullopt, "m", "Ann"});
  env_.set("TOVU_LINKEDIN_API_URL", testing::closed_origin());
  EXPECT_EQ(outcome("delete_post", {{"url", li + "urn:li:share:2"}}),
            "LinkedIn couldn't be reached. Check the internet connection.");
}

}  // namespace
}  // namespace tovu
