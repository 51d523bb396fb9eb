/*
 * Checks how a post to the AI server turns each kind of answer into a value or a CommandError, how
 * the two server addresses are derived from the environment, and the random codes and digests used
 * for signing in. The posting tests call post_to_ai_server directly instead of going through a
 * command, so the exact request and error text can be compared.
 */
#include "account/ai_server.hpp"

#include <gtest/gtest.h>

#include "account_fixture.hpp"
#include "command/command.hpp"
#include "lib/digest.hpp"

namespace tovu {
namespace {

using testing::json_answer;
using testing::MockRequest;
using testing::MockResponse;

class AiServer : public testing::AccountTest {};

TEST_F(AiServer, PostSendsThePassOnlyAsAHeaderAndReadsTheAnswer) {
  // Unreadable text with status 200 counts as success with a null value, like an empty 204. The
  // 5000 letters are cut to kServerTextChars - 1 and an ellipsis, so kServerTextChars in all. The
  // padded answer is valid JSON but passes the limit by the 11 bytes before its spaces.
  struct Case {
    MockResponse answer;
    std::optional<Json> value;  // none: fails with `error`
    std::string error;
  } cases[] = {
      {json_answer(200, R"({"ok":true})"), Json{{"ok", true}}, ""},
      {MockResponse{204, "", {}, {}}, Json(nullptr), ""},
      {MockResponse{200, "<html>", {}, {}}, Json(nullptr), ""},
      // The server's words, as one line of a sentence's length.
      {json_answer(400, R"({"error":"  In its\r\n own words. "})"), {}, "In its own words."},
      {json_answer(400, Json{{"error", std::string(5000, 'w')}}.dump()),
       {},
       std::string(kServerTextChars - 1, 'w') + "\u2026"},
      {json_answer(200, R"({"ok":true})" + std::string(kJsonAnswerLimit, ' ')),
       {},
       kAnswerTooLarge},
      {MockResponse{302, R"({"error":"Moved away."})", {{"Location", "/elsewhere"}}, {}},
       {},
       "Moved away."},
      {MockResponse{302, "", {{"Location", "/elsewhere"}}, {}}, {}, kDidntGoThrough},
      {json_answer(500, R"({"error":42})"), {}, kDidntGoThrough},
      {MockResponse{500, "<html>oops</html>", {}, {}}, {}, kDidntGoThrough},
  };
  const std::string pass = testing::pass_with('p');
  for (const auto& c : cases) {
    serve([&](const MockRequest&) { return c.answer; });
    try {
      Json value = post_to_ai_server("/billing/delete", pass, Json::object());
      // Reaching this line means nothing was thrown, so a case that expects an error fails here.
      ASSERT_TRUE(c.value) << c.answer.status;
      EXPECT_EQ(value, *c.value);
    } catch (const CommandError& e) {
      EXPECT_FALSE(c.value) << c.answer.status;
      EXPECT_EQ(e.what(), c.error);
    }
    // The server is new for each case, and a followed Location would reach it as a second request.
    auto seen = server_->requests();
    ASSERT_EQ(seen.size(), 1u) << "redirects are not followed";
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/billing/delete");
    EXPECT_EQ(seen[0].header("x-api-key"), pass);
    EXPECT_EQ(seen[0].header("content-type"), "application/json");
    EXPECT_EQ(seen[0].body, "{}");
  }
}

TEST_F(AiServer, NoAnswerGivesTheSentenceNotTheTransportsWords) {
  env_.set("TOVU_AI_SERVER_URL", testing::closed_origin());
  try {
    post_to_ai_server("/billing/delete", testing::pass_with('p'), Json::object());
    FAIL();
  } catch (const CommandError& e) {
    // Compares the whole text, so any transport detail added to the sentence would fail.
    EXPECT_STREQ(e.what(), kServerUnreachable);
  }
}

TEST_F(AiServer, TheWebSiteFollowsTheAiServerUnlessGivenItsOwn) {
  // Both are cleared first so that values set earlier can't hide the defaults.
  env_.unset("TOVU_WEB_SITE_URL");
  env_.unset("TOVU_AI_SERVER_URL");
  EXPECT_EQ(ai_origin(), "https://ai.tovu.app");
  EXPECT_EQ(web_site_base(), "https://tovu.app");
  // The final slash is dropped, and the web site now takes this address instead of its default
  // until it is given its own.
  env_.set("TOVU_AI_SERVER_URL", "http://127.0.0.1:5000/");
  EXPECT_EQ(ai_origin(), "http://127.0.0.1:5000");
  EXPECT_EQ(web_site_base(), "http://127.0.0.1:5000");
  env_.set("TOVU_WEB_SITE_URL", "http://127.0.0.1:6000/");
  EXPECT_EQ(web_site_base(), "http://127.0.0.1:6000");
}

TEST(SignInCodes, RandomCodesAndCheckValues) {
  std::string a = make_random_hex();
  std::string b = make_random_hex();
  // 64 hex digits carry 32 bytes, so two equal codes by chance are out of the question.
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
  // Written-out digests, so an error in sha256_hex can't agree with itself.
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace tovu
