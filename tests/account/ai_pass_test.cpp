/*
 * Runs the pass and account page commands against the credential store and a local mock server.
 * The tests put a pass in place through set_ai_pass or by writing kAiPassEntry directly, then
 * compare the command's answer with what the store, the server or the desktop recorded. Each
 * serve() call starts a new server and points both addresses at it, so recorded requests count
 * from the latest call.
 */
#include "account/ai_pass.hpp"

#include <gtest/gtest.h>

#include <future>

#include "account/ai_server.hpp"
#include "account_fixture.hpp"
#include "settings/key_commands.hpp"

namespace tovu {
namespace {

using testing::json_answer;
using testing::MockRequest;
using testing::MockResponse;
using testing::pass_with;

class AiPass : public testing::AccountTest {};

TEST_F(AiPass, SetStoresATrimmedPassAndABlankTextSignsOut) {
  const std::string pass = pass_with('A');
  Answer stored = call("set_ai_pass", {{"pass", "  " + pass + "\n"}});
  ASSERT_TRUE(stored.ok) << stored.error;
  EXPECT_EQ(stored_pass(), pass);
  EXPECT_EQ(stored.reply.json["ai_via"], "pass");
  EXPECT_EQ(stored.reply.json["pass_hint"], make_key_hint(pass));

  // The second round runs with the pass already gone, so it also shows that signing out with
  // nothing stored succeeds.
  for (std::string blank : {"", "   "}) {
    Answer out = call("set_ai_pass", {{"pass", blank}});
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_FALSE(stored_pass());
    EXPECT_NE(out.reply.json["ai_via"], "pass");
    EXPECT_EQ(out.reply.json["pass_hint"], "");
  }
}

TEST_F(AiPass, SetRefusesWhatIsNotPassShapedAndKeepsTheStoredPass) {
  const std::string kept = pass_with('k');
  store_->write(kAiPassEntry, kept);
  const std::string prefix = contract().ai_pass_prefix;
  // A pass is the prefix and 32 characters. These have 31, 33, a hyphen as the 32nd, no prefix,
  // and a lone 0xC3 as the 32nd byte, which begins a two-byte UTF-8 character that never ends.
  for (std::string bad : {prefix + std::string(31, 'a'), prefix + std::string(33, 'a'),
                          prefix + std::string(31, 'a') + "-", std::string(40, 'a'),
                          prefix + std::string(31, 'a') + "\xC3"}) {
    EXPECT_EQ(error("set_ai_pass", {{"pass", bad}}), kNotAPass) << bad;
    EXPECT_EQ(stored_pass(), kept);
  }
}

TEST_F(AiPass, SetSaysWhenTheStoreIsMissingOrRefuses) {
  auto store = std::make_shared<testing::FakeCredentialStore>();
  // From here the commands use this store and not store_, so stored_pass() would not show what
  // they do.
  app_.credentials = store;
  store->refuses = true;
  EXPECT_EQ(error("set_ai_pass", {{"pass", pass_with('a')}}), kStoreRefusedPass);
  EXPECT_TRUE(call("set_ai_pass", {{"pass", ""}}).ok) << "a refused removal is ignored";
  // refuses is still true, so this also shows that an unreachable store is reported ahead of a
  // refusal. A blank text now fails too, unlike the refused removal above.
  store->reachable = false;
  EXPECT_EQ(error("set_ai_pass", {{"pass", pass_with('a')}}), kStoreUnavailable);
  EXPECT_EQ(error("set_ai_pass", {{"pass", ""}}), kStoreUnavailable);
}

TEST_F(AiPass, DeleteRemovesThePassOnlyAfterTheServerAccepts) {
  EXPECT_EQ(error("delete_ai_account"), kNoPlan);  // and nothing is sent: no server yet

  const std::string pass = pass_with('d');
  store_->write(kAiPassEntry, pass);
  serve([](const MockRequest&) { return json_answer(403, R"({"error":"Ask support."})"); });
  EXPECT_EQ(error("delete_ai_account"), "Ask support.");
  // The pass has to outlast a refused deletion, since a second try sends it as x-api-key.
  EXPECT_EQ(stored_pass(), pass);

  serve([](const MockRequest&) { return MockResponse{204, "", {}, {}}; });
  Answer done = call("delete_ai_account");
  ASSERT_TRUE(done.ok) << done.error;
  EXPECT_FALSE(stored_pass());
  EXPECT_NE(done.reply.json["ai_via"], "pass");
  // Only the accepted deletion is counted here; the refused one went to the server that serve()
  // replaced.
  auto seen = server_->requests_to("/billing/delete");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("x-api-key"), pass);
}

TEST_F(AiPass, DeleteKeepsAPassStoredWhileTheServerAnswered) {
  const std::string deleted = pass_with('d');
  const std::string newer = pass_with('n');
  store_->write(kAiPassEntry, deleted);
  // The promises fix the order: arrived tells that the deletion has reached the server, and go
  // lets it be answered. The newer pass is stored between the two.
  std::promise<void> arrived, go;
  auto go_signal = go.get_future();
  serve([&](const MockRequest&) {
    // A promise can be set only once, so this handler is good for a single request.
    arrived.set_value();
    // The wait is bounded so that a failed assertion below, which returns before go is set, can't
    // hang the test: the future from std::async blocks in its destructor until the call ends.
    go_signal.wait_for(std::chrono::seconds(10));
    return MockResponse{204, "", {}, {}};
  });
  auto done = std::async(std::launch::async, [&] { return call("delete_ai_account"); });
  ASSERT_EQ(arrived.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  ASSERT_TRUE(call("set_ai_pass", {{"pass", newer}}).ok);
  go.set_value();
  Answer answer = done.get();
  ASSERT_TRUE(answer.ok) << answer.error;
  // The deletion removes the pass it was sent for, not whatever the store holds when the answer
  // comes.
  EXPECT_EQ(stored_pass(), newer);
  EXPECT_EQ(answer.reply.json["ai_via"], "pass");
}

TEST_F(AiPass, AccountPageOpensSignedInOnlyThroughAWellFormedHandOff) {
  const std::string token(64, 'e');
  std::string answer_url;
  // answer_url is captured by reference, so the loop below changes the answer without a new server
  // and all the hand-offs are counted together.
  serve([&](const MockRequest&) { return json_answer(200, Json{{"url", answer_url}}.dump()); });
  const std::string page = server_->origin() + "/site/account";

  // Without a pass the plain page opens and nothing is sent.
  ASSERT_TRUE(call("open_account_page").ok);
  EXPECT_TRUE(server_->requests().empty());

  const std::string pass = pass_with('h');
  store_->write(kAiPassEntry, pass);
  // Only the exact page address with #in= and 64 hex digits, in either case, is opened as given. A
  // token of 63 or 65 digits, one ending in g, another host or another path falls back to the
  // plain page.
  struct Case {
    std::string url;
    std::string opened;
  } cases[] = {
      {page + "#in=" + token, page + "#in=" + token},
      {page + "#in=" + std::string(32, 'A') + std::string(32, '9'),
       page + "#in=" + std::string(32, 'A') + std::string(32, '9')},
      {page + "#in=" + token.substr(1), page},
      {page + "#in=" + token + "0", page},
      {page + "#in=" + token.substr(1) + "g", page},
      {"https://elsewhere.example/account#in=" + token, page},
      {page + "/../evil#in=" + token, page},
  };
  for (const auto& c : cases) {
    answer_url = c.url;
    ASSERT_TRUE(call("open_account_page").ok);
    EXPECT_EQ(desktop_->opened_now().back(), c.opened) << c.url;
  }
  auto handoffs = server_->requests_to("/billing/handoff");
  // One request for each case; the opening without a pass added none.
  ASSERT_EQ(handoffs.size(), std::size(cases));
  EXPECT_EQ(handoffs[0].method, "POST");
  EXPECT_EQ(handoffs[0].header("x-api-key"), pass);
  EXPECT_EQ(handoffs[0].body, "");

  // Any other answer opens the plain page too.
  for (MockResponse other :
       {json_answer(500, R"({"url":"x"})"), MockResponse{200, "<html>", {}, {}},
        json_answer(200, R"({"url":7})")}) {
    // The new server has its own origin, so the expected address is built from server_ again and
    // not taken from page.
    serve([&](const MockRequest&) { return other; });
    ASSERT_TRUE(call("open_account_page").ok);
    EXPECT_EQ(desktop_->opened_now().back(), server_->origin() + "/site/account");
  }
  // Only the AI server's address is moved to one that doesn't answer; the web site's still names
  // the running server, so the plain page's address is unchanged.
  env_.set("TOVU_AI_SERVER_URL", testing::closed_origin());
  ASSERT_TRUE(call("open_account_page").ok);
  EXPECT_EQ(desktop_->opened_now().back(), server_->origin() + "/site/account");

  desktop_->failure = "xdg-open exited with status 3";
  EXPECT_EQ(error("open_account_page"),
            "Tovu couldn't open your browser. (xdg-open exited with status 3)");
}

}  // namespace
}  // namespace tovu
