/*
 * Runs the ai_pass_status command against a mock server and compares its answer, as compact JSON
 * or as an error sentence, with what a given server body should lead to. A test writes the pass
 * into store_, installs the server's answer with serve() and then runs the command through call()
 * or error(). Afterwards server_->requests() shows what was really sent, which is how the header,
 * the redirect and the nothing-sent checks work.
 */
#include "account/pass_status.hpp"

#include <gtest/gtest.h>

#include "account_fixture.hpp"
#include "net/http_client.hpp"

namespace tovu {
namespace {

using testing::json_answer;
using testing::MockRequest;
using testing::MockResponse;

class PassStatusTest : public testing::AccountTest {};

TEST_F(PassStatusTest, AnswersTheServersRecordInItsFixedShape) {
  const std::string pass = testing::pass_with('S');
  // The blanks around the stored pass must be trimmed before use: the x-api-key check below
  // compares with the bare pass.
  store_->write(kAiPassEntry, "  " + pass + "  ");
  // Unknown fields such as "extra" and a null "status" are dropped, while a missing allowance, an
  // amount given as text, a repeated "name" or a history item without usedUsd makes the whole
  // answer count as not understood.
  struct Case {
    std::string body;
    std::string result;  // the answer as JSON text, or the sentence
  } cases[] = {
      {R"({"name":"Ann","month":"2025-05","usedUsd":3,"allowanceUsd":10.5})",
       R"({"name":"Ann","month":"2025-05","usedUsd":3.0,"allowanceUsd":10.5})"},
      {R"({"history":[{"usedUsd":1.25,"month":"2025-04","x":1}],"extra":{"a":1},"plan":"Pro",)"
       R"("status":null,"periodEnd":"2025-06-01","name":"Ann","month":"2025-05","usedUsd":0,)"
       R"("allowanceUsd":10,"topupUsd":2,"topupUsedUsd":1,"topupExpires":"t","freeUsd":0.5,)"
       R"("freeExpires":"f"})",
       R"({"name":"Ann","month":"2025-05","usedUsd":0.0,"allowanceUsd":10.0,"plan":"Pro",)"
       R"("topupUsd":2.0,"topupUsedUsd":1.0,"topupExpires":"t","freeUsd":0.5,"freeExpires":"f",)"
       R"("periodEnd":"2025-06-01","history":[{"month":"2025-04","usedUsd":1.25}]})"},
      // Access given by hand says whether it includes AI credits; the page reads that.
      {R"({"name":"Ann","month":"m","usedUsd":0,"allowanceUsd":0,"status":"granted","granted":{"ai":true,"x":2}})",
       R"({"name":"Ann","month":"m","usedUsd":0.0,"allowanceUsd":0.0,"status":"granted","granted":{"ai":true}})"},
      // Names the server chose come back as one line of bounded length.
      {Json{{"name", "Ann\u202E\nLee"}, {"plan", std::string(100000, 'p')}, {"month", "m"},
            {"usedUsd", 0}, {"allowanceUsd", 0}}
           .dump(),
       Json{{"name", "Ann Lee"}, {"month", "m"}, {"usedUsd", 0.0}, {"allowanceUsd", 0.0},
            {"plan", std::string(kServerNameChars - 1, 'p') + "\u2026"}}
           .dump()},
      {R"({"name":"Ann","month":"m","usedUsd":0,"allowanceUsd":0,"granted":{"ai":"yes"}})",
       kStatusNotUnderstood},
      {R"({"name":"Ann","month":"2025-05","usedUsd":3})", kStatusNotUnderstood},
      {R"({"name":"Ann","month":"2025-05","usedUsd":"3","allowanceUsd":10})", kStatusNotUnderstood},
      {R"({"name":"Ann","name":"Bo","month":"m","usedUsd":3,"allowanceUsd":10})",
       kStatusNotUnderstood},
      {R"({"name":"Ann","month":"m","usedUsd":3,"allowanceUsd":10,"history":[{"month":"m"}]})",
       kStatusNotUnderstood},
      {R"([1,2])", kStatusNotUnderstood},
      {"", kStatusNotUnderstood},
      {std::string(100000, '[') + std::string(100000, ']'), kStatusNotUnderstood},
  };
  // One table holds both outcomes. Comparing text rather than parsed values makes the field order
  // count, and also the number form: a usedUsd of 3 must come back as 3.0.
  for (const auto& c : cases) {
    serve([&](const MockRequest&) { return json_answer(200, c.body); });
    Answer a = call("ai_pass_status");
    // The body is cut to 80 characters because the nested-bracket row alone would print 200000.
    EXPECT_EQ(a.ok ? to_compact(a.reply.json) : a.error, c.result) << c.body.substr(0, 80);
    // Index 0 is this row's request, as serve() begins with an empty request list.
    auto seen = server_->requests().at(0);
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.target, "/v1/tovu/pass");
    EXPECT_EQ(seen.header("x-api-key"), pass);
  }
}

// The text is taken from error.message; a plain string under "error" gives the general sentence. A
// 302 counts as a refusal too, so its message is shown when it has one.
TEST_F(PassStatusTest, RefusalsUseOnlyTheServersNestedMessage) {
  store_->write(kAiPassEntry, testing::pass_with('S'));
  struct Case {
    MockResponse answer;
    std::string sentence;
  } cases[] = {
      {json_answer(401, R"({"error":{"message":"This pass was turned off."}})"),
       "This pass was turned off."},
      {json_answer(401, R"({"error":"Plain text is not used here."})"), kPassNotAccepted},
      {MockResponse{302, R"({"error":{"message":"Moved."}})", {{"Location", "/v1/tovu/pass2"}}, {}},
       "Moved."},
      {MockResponse{302, "", {{"Location", "/v1/tovu/pass2"}}, {}}, kPassNotAccepted},
      {MockResponse{500, "<html>", {}, {}}, kPassNotAccepted},
  };
  for (const auto& c : cases) {
    serve([&](const MockRequest&) { return c.answer; });
    EXPECT_EQ(error("ai_pass_status"), c.sentence);
    EXPECT_EQ(server_->requests().size(), 1u) << "redirects are not followed";
  }
  env_.set("TOVU_AI_SERVER_URL", testing::closed_origin());
  // A server that gives no answer has a sentence of its own, apart from the refusals above.
  EXPECT_EQ(error("ai_pass_status"), kAiUnreachable);
}

TEST_F(PassStatusTest, WithoutAStoredPassNothingIsSent) {
  serve([](const MockRequest&) { return json_answer(200, "{}"); });
  EXPECT_EQ(error("ai_pass_status"), kNoPassSet);
  // A stored text without the form of a pass is treated like an empty store.
  store_->write(kAiPassEntry, "tovu_ap_not-a-pass");
  EXPECT_EQ(error("ai_pass_status"), kNoPassSet);
  // The server was installed once, so this covers both calls above.
  EXPECT_TRUE(server_->requests().empty());
}

}  // namespace
}  // namespace tovu
