/*
 * Checks the two ways of telling the makers something: report_problem, which posts JSON to the
 * server, and share_feedback, which runs the engine program. Reports go through the fixture's mock
 * server, whose recorded requests are compared with the expected body and headers. A second mock
 * server stands for a foreign origin and has to stay without requests. The feedback test replaces
 * the engine with a small script and reads back the arguments it was given.
 */
#include "account/reports.hpp"

#include <gtest/gtest.h>

#include "account_fixture.hpp"
#include "lib/build_info.hpp"
#include "support/processes.hpp"

namespace tovu {
namespace {

using testing::json_answer;
using testing::MockRequest;
using testing::MockResponse;

class Reports : public testing::AccountTest {
 protected:
  // Arguments for report_problem. The message holds quotes, a line break and a letter outside
  // ASCII, so that the body comparison also covers escaping.
  Json report(Json errors = Json::array(), std::string email = "") {
    return {{"kind", "problem"}, {"message", "It \"froze\"\n\u00e9"},
            {"email", email},    {"place", "Keep"},
            {"ai", "Tovu AI"},   {"errors", errors}};
  }
};

TEST_F(Reports, SendsTheReportSortedWithTheAppsPlatformAndWithoutThePass) {
  // With a pass in the store, the missing x-api-key header below shows that the command leaves it
  // out, not that there was none to send.
  store_->write(kAiPassEntry, testing::pass_with('R'));
  serve([](const MockRequest&) { return MockResponse{204, "", {}, {}}; });
  Answer sent = call("report_problem", report());
  ASSERT_TRUE(sent.ok) << sent.error;
  // An accepted report has no content to hand on, so the reply is null.
  EXPECT_TRUE(sent.reply.json.is_null());
  ASSERT_TRUE(call("report_problem", report({"first", "second"}, "ann@example.com")).ok);

  auto seen = server_->requests_to("/v1/tovu/report");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
  EXPECT_FALSE(seen[0].header("x-api-key"));
  // The body is compared as text, so sorted keys and compact form count. "place" is sent as
  // "where", "ai" moves under "app", and the accented letter goes out as it is, not as an escape.
  const std::string expected = std::string(R"({"app":{"ai":"Tovu AI","arch":")") + kBuildArch +
                               R"(","channel":"","os":"linux","version":")" + TOVU_VERSION +
                               R"("},"email":"","errors":[],"kind":"problem",)" +
                               R"("message":"It \"froze\"\né","where":"Keep"})";
  EXPECT_EQ(seen[0].body, expected);
  EXPECT_EQ(Json::parse(seen[1].body)["errors"], Json({"first", "second"}));
  EXPECT_EQ(Json::parse(seen[1].body)["email"], "ann@example.com");
}

// Here the server's text is a plain string under "error". Blank text, a number or a body that
// isn't JSON gives the command's own sentence.
TEST_F(Reports, RefusalsAndSilenceGiveOneSentence) {
  struct Case {
    MockResponse answer;
    std::string sentence;
  } cases[] = {
      {json_answer(500, R"({"error":"Reports are paused."})"), "Reports are paused."},
      {json_answer(400, R"({"error":" \n "})"), kReportNotSent},
      {json_answer(400, R"({"error":3})"), kReportNotSent},
      {MockResponse{500, "<html>down</html>", {}, {}}, kReportNotSent},
      {MockResponse{404, "", {}, {}}, kReportNotSent},
  };
  for (const auto& c : cases) {
    serve([&](const MockRequest&) { return c.answer; });
    EXPECT_EQ(error("report_problem", report()), c.sentence) << c.answer.body;
  }
  env_.set("TOVU_AI_SERVER_URL", testing::closed_origin());
  EXPECT_EQ(error("report_problem", report()), kReportUnreachable);
  // The address is still the closed one, so this sentence shows that the arguments are checked
  // before anything is sent.
  EXPECT_EQ(error("report_problem", {{"kind", "problem"}}),
            "The command \u201creport_problem\u201d needs a value for \u201cmessage\u201d.");
}

TEST_F(Reports, TheReportNeverFollowsARedirectToAnotherOrigin) {
  testing::MockServer elsewhere([](const MockRequest&) { return MockResponse{204, "", {}, {}}; });
  // 307 and 308 ask a client to repeat the POST with its body, which would hand the message and
  // the e-mail address to the other origin.
  for (int status : {301, 302, 307, 308}) {
    serve([&](const MockRequest& r) {
      return MockResponse{status, "", {{"Location", elsewhere.origin() + r.path()}}, {}};
    });
    EXPECT_EQ(error("report_problem", report(Json::array(), "ann@example.com")), kReportNotSent)
        << status;
  }
  // This server outlives the loop, so one check covers the four statuses.
  EXPECT_TRUE(elsewhere.requests().empty());

  // Within the server's own origin a redirect is still followed.
  serve([](const MockRequest& r) {
    if (r.path() == "/v1/tovu/report") {
      return MockResponse{308, "", {{"Location", "/v1/tovu/report-here"}}, {}};
    }
    return MockResponse{204, "", {}, {}};
  });
  EXPECT_TRUE(call("report_problem", report()).ok);
  EXPECT_EQ(server_->requests_to("/v1/tovu/report-here").size(), 1u);
}

TEST_F(Reports, FeedbackRunsTheEnginesShareJobAndAnswersItsOutcome) {
  // The script stands in for the engine: it writes down its arguments and exits with 3.
  testing::write_program(engine(), "echo \"$@\" > \"$TOVU_WORK_DIR/args\"\nexit 3\n");
  Answer outcome = call("share_feedback");
  // A failing engine is an outcome, not a command error: the call succeeds and the reply carries
  // ok false with the exit code.
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(outcome.reply.json["ok"], false);
  EXPECT_EQ(outcome.reply.json["code"], 3);
  // echo joins arguments with blanks, so this text means the single argument "share".
  EXPECT_EQ(testing::read_file(work() / "args"), "share\n");
}

}  // namespace
}  // namespace tovu
