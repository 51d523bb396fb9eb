/*
 * Runs both ways of signing in against a mock server: the browser route, which gets a release code
 * back at a loopback port, and the e-mail route, which takes a typed six-digit code. Both make a
 * state and a secret, pass on only the secret's SHA-256 digest at the start, and then ask
 * /billing/finish until a pass, a refusal, a cancel or the end of their time. Tests that need a
 * sign-in to be waiting run it on a second thread and first wait until the server has seen its
 * request, because a cancel doesn't reach a sign-in that starts later. The fixture's store shows
 * whether a pass was kept.
 */
#include "account/sign_in.hpp"

#include <gtest/gtest.h>

#include <future>

#include "account/ai_server.hpp"
#include "account_fixture.hpp"
#include "command/command.hpp"
#include "lib/digest.hpp"
#include "net/loopback_listener.hpp"

namespace tovu {
namespace {

using namespace std::chrono_literals;
using testing::json_answer;
using testing::MockRequest;
using testing::MockResponse;
using testing::pass_with;

using testing::kFast;
using testing::query_value;

class SignIn : public testing::AccountTest {
 protected:
  // The outcome of subscribe_ai: the settings view's ai_via, or the error sentence.
  std::string subscribe(const std::optional<std::string>& email, SignInTimings timings = kFast) {
    // Only CommandError becomes text. Another exception passes through and, in subscribe_later,
    // comes out of the future's get().
    try {
      return write_record(subscribe_ai(app_, email, timings))["ai_via"];
    } catch (const CommandError& e) {
      return e.what();
    }
  }
  // The arguments are copied into the task, but the fixture is used through this, so the future
  // must not outlive the test. A future from std::async waits in its destructor, so a test that
  // stops early still lasts until the sign-in ends.
  std::future<std::string> subscribe_later(std::optional<std::string> email,
                                           SignInTimings timings = kFast) {
    return std::async(std::launch::async, [=, this] { return subscribe(email, timings); });
  }
  // Waits until the server has seen a request to the path (at most 10 s).
  void wait_for_request(const std::string& path) {
    // 1000 rounds of 10 ms make the 10 s. Running out isn't reported here; the caller's next
    // expectations fail instead.
    for (int i = 0; i < 1000 && server_->requests_to(path).empty(); ++i) {
      std::this_thread::sleep_for(10ms);
    }
  }
};

TEST_F(SignIn, BrowserRouteFinishesThroughTheLoopbackReturnWithTheDigestCheck) {
  const std::string pass = pass_with('B');
  const std::string release(64, 'd');
  std::string check;
  std::string browser_saw;
  // Plays the browser: it takes the codes from the page's address and calls the loopback port as
  // the web site's redirect would. It also leaves the digest in check, which the server below
  // needs for its proof.
  desktop_->on_open = [&](const std::string& page) {
    check = query_value(page, "check");
    int port = std::stoi(query_value(page, "port"));
    browser_saw = testing::raw_get(
        static_cast<uint16_t>(port),
        "/tovu-connect?state=" + query_value(page, "state") + "&release=" + release);
  };
  serve([&](const MockRequest& r) {
    Json body = Json::parse(r.body);
    // The sign-in may ask before the browser has returned and then has no release yet; 202 tells
    // it to go on asking.
    if (body["release"].is_null()) return MockResponse{202, "", {}, {}};
    // The pass is given only for the release the browser brought and a secret whose digest equals
    // the one in the page's address, which ties the asking program to the opened page.
    bool proven =
        body["release"] == release && sha256_hex(body["secret"].get<std::string>()) == check;
    return proven ? json_answer(200, Json{{"pass", pass}}.dump())
                  : json_answer(400, R"({"error":"The check failed."})");
  });

  EXPECT_EQ(subscribe(std::nullopt), "pass");
  EXPECT_EQ(subscribe("  \t"), "pass") << "a blank address takes the browser route";
  EXPECT_EQ(stored_pass(), pass);

  auto opened = desktop_->opened_now();
  ASSERT_EQ(opened.size(), 2u);
  const std::string& page = opened[0];
  std::string state = query_value(page, "state");
  // The whole address is rebuilt from its parts, so an extra parameter or another order fails.
  EXPECT_EQ(page, server_->origin() + "/site/billing/signin?state=" + state + "&check=" +
                      query_value(page, "check") + "&port=" + query_value(page, "port"));
  EXPECT_EQ(state.size(), 64u);
  EXPECT_NE(query_value(opened[1], "state"), state) << "every sign-in makes fresh codes";
  // After handing over the release, the browser is sent on to the web site's thanks page.
  EXPECT_EQ(browser_saw, loopback_redirect_answer(server_->origin() + "/site/billing/thanks"));

  auto finishes = server_->requests_to("/billing/finish");
  // Two sign-ins make at least two requests; there are more when one asked before its release had
  // come.
  ASSERT_GE(finishes.size(), 2u);
  // The secret is fresh each time, and the first request may carry a null release, so both are
  // taken from the body itself. The comparison then fixes the field names, their order and that
  // nothing else is sent.
  Json first = Json::parse(finishes[0].body);
  EXPECT_EQ(finishes[0].body,
            to_compact(Json{
                {"state", state}, {"secret", first["secret"]}, {"release", first["release"]}}));
  EXPECT_NE(first["secret"], check) << "the secret itself never goes to the browser";
  // The second sign-in ran with a pass already stored, so this also shows that a stored pass isn't
  // sent along.
  for (const auto& r : server_->requests()) {
    EXPECT_EQ(r.target.find(pass), std::string::npos);
    EXPECT_EQ(r.body.find(pass), std::string::npos);
    EXPECT_FALSE(r.header("x-api-key")) << "sign-in calls carry no pass";
  }
  EXPECT_TRUE(sink_->events().empty());
}

TEST_F(SignIn, EmailRouteStoresThePassFromTheTypedCode) {
  const std::string pass = pass_with('E');
  // /billing/finish stays at 202 here, so the pass can come only from the typed code.
  serve([&](const MockRequest& r) {
    if (r.path() == "/site/billing/signin") return MockResponse{200, "", {}, {}};
    if (r.path() == "/billing/signin/code") return json_answer(200, Json{{"pass", pass}}.dump());
    return MockResponse{202, "", {}, {}};
  });
  // Uses call() rather than subscribe(), because the kind of the failure is checked as well as its
  // sentence.
  auto waiting = std::async(std::launch::async, [&] {
    return call("subscribe_ai", {{"signIn", true}, {"email", " ann+films@example.com "}});
  });
  // Asking at /billing/finish begins once the e-mail request was accepted, so from here on there
  // is a sign-in for the code to finish.
  wait_for_request("/billing/finish");
  Answer typed = call("signin_code", {{"code", "123 456"}});
  ASSERT_TRUE(typed.ok) << typed.error;
  EXPECT_EQ(typed.reply.json["ai_via"], "pass");
  EXPECT_EQ(stored_pass(), pass);
  Answer ended = waiting.get();
  EXPECT_EQ(ended.error, kSignInCancelled) << "the waiting sign-in ends quietly";
  EXPECT_EQ(ended.kind, FailureKind::Cancelled) << "the page tells a cancel by its kind";

  auto asked = server_->requests_to("/site/billing/signin");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].header("content-type"), "application/x-www-form-urlencoded");
  const std::string& form = asked[0].body;
  std::string state = query_value(form, "state");
  // The address is trimmed and form-encoded. The plus sign has to become %2B, since a bare plus in
  // form data is read as a blank.
  EXPECT_EQ(form, "state=" + state + "&check=" + query_value(form, "check") +
                      "&port=" + query_value(form, "port") + "&email=ann%2Bfilms%40example.com");
  auto code = server_->requests_to("/billing/signin/code");
  ASSERT_EQ(code.size(), 1u);
  Json sent = Json::parse(code[0].body);
  EXPECT_EQ(code[0].body,
            to_compact(Json{{"state", state}, {"secret", sent["secret"]}, {"code", "123456"}}));
  // The code goes with the same secret whose digest went with the e-mail request, so the server
  // can tell that both come from one program.
  EXPECT_EQ(sha256_hex(sent["secret"].get<std::string>()), query_value(form, "check"));

  // The finished sign-in left no code to finish.
  EXPECT_EQ(error("signin_code", {{"code", "123456"}}), kCodeRunOut);
}

TEST_F(SignIn, EmailRequestRefusalsEndTheSignInAndLeaveNothingBehind) {
  struct Case {
    int status;
    std::string sentence;
  } cases[] = {{429, kTooManyTries}, {503, kSigningInOff}, {201, kNoLinkSent}, {500, kNoLinkSent}};
  for (const auto& c : cases) {
    // The 201 row shows that a success status other than 200 doesn't count as a sent link.
    serve([&](const MockRequest&) { return MockResponse{c.status, "", {}, {}}; });
    EXPECT_EQ(subscribe("ann@example.com"), c.sentence) << c.status;
    // A refused request must not start the asking at /billing/finish, nor leave a sign-in that a
    // code could finish.
    EXPECT_TRUE(server_->requests_to("/billing/finish").empty());
    EXPECT_EQ(error("signin_code", {{"code", "123456"}}), kCodeRunOut);
  }
  // The e-mail request goes to the web site's address, so closing that one is enough for this
  // sentence.
  env_.set("TOVU_WEB_SITE_URL", testing::closed_origin());
  EXPECT_EQ(subscribe("ann@example.com"), kServerUnreachable);
}

TEST_F(SignIn, FinishAnswersOtherThanAPassEndTheWaitAndKeepTheStoredPass) {
  const std::string kept = pass_with('K');
  store_->write(kAiPassEntry, kept);
  // The long refusal is cut to kServerTextChars characters: "Refused. " takes 9, the x's
  // kServerTextChars - 10 and the ellipsis 1. Its leading blanks go, and its line break becomes
  // one blank. In the last row the padding alone fills kJsonAnswerLimit, so the body is too large
  // although its pass is well formed.
  struct Case {
    MockResponse answer;
    std::string sentence;
  } cases[] = {
      {json_answer(403, R"({"error":"This sign-in was already used."})"),
       "This sign-in was already used."},
      {json_answer(410, R"({"error":{"message":"x"}})"), kDidntFinish},
      {MockResponse{500, "<html>", {}, {}}, kDidntFinish},
      {json_answer(200, R"({"plan":"x"})"), kNoPassSent},
      {json_answer(200, R"({"pass":null})"), kNoPassSent},
      {json_answer(200, R"({"pass":""})"), kNoPassSent},
      {json_answer(200, R"({"pass":"tovu_ap_short"})"), kNoPassSent},
      {MockResponse{200, "not json", {}, {}}, kNoPassSent},
      {json_answer(403, Json{{"error", "  Refused.\r\n" + std::string(5000, 'x')}}.dump()),
       "Refused. " + std::string(kServerTextChars - 10, 'x') + "\u2026"},
      {json_answer(
           200, Json{{"pass", pass_with('Z')}, {"pad", std::string(kJsonAnswerLimit, ' ')}}.dump()),
       kAnswerTooLarge},
  };
  for (const auto& c : cases) {
    serve([&](const MockRequest&) { return c.answer; });
    EXPECT_EQ(subscribe(std::nullopt), c.sentence) << c.answer.body;
    // A sign-in that fails must leave the earlier pass usable, so the store is checked after each
    // row.
    EXPECT_EQ(stored_pass(), kept) << c.answer.body;
  }
}

TEST_F(SignIn, TheSecretAndThePassNeverFollowARedirectToAnotherOrigin) {
  const std::string kept = pass_with('K');
  store_->write(kAiPassEntry, kept);
  // The foreign server offers a well-formed pass, so following the redirect would show up as a
  // finished sign-in and a changed store.
  testing::MockServer elsewhere([&](const MockRequest&) {
    return json_answer(200, Json{{"pass", pass_with('X')}}.dump());
  });
  auto away = [&](int status, const MockRequest& r) {
    return MockResponse{status, "", {{"Location", elsewhere.origin() + r.path()}}, {}};
  };
  // The browser route's finish, and the typed code of the e-mail route.
  serve([&](const MockRequest& r) { return away(307, r); });
  EXPECT_EQ(subscribe(std::nullopt), kDidntFinish);
  // Only the code's request is sent away; the other answers keep the e-mail sign-in waiting so
  // that there is something to type a code for.
  serve([&](const MockRequest& r) {
    if (r.path() == "/billing/signin/code") return away(308, r);
    return MockResponse{r.path() == "/site/billing/signin" ? 200 : 202, "", {}, {}};
  });
  auto waiting = subscribe_later("ann@example.com");
  wait_for_request("/billing/finish");
  EXPECT_EQ(error("signin_code", {{"code", "123456"}}), kCodeDidntWork);
  // The failed code leaves the sign-in waiting, so it has to be cancelled before get(), which
  // would otherwise block until its time is up.
  call("cancel_connect");
  EXPECT_EQ(waiting.get(), kSignInCancelled);
  EXPECT_EQ(stored_pass(), kept);
  EXPECT_TRUE(elsewhere.requests().empty());

  // A redirect within the server's own origin is still followed.
  const std::string ours = pass_with('O');
  // A 308 keeps the POST and its body, so the second path gets the same request and can answer
  // with the pass.
  serve([&](const MockRequest& r) {
    if (r.path() == "/billing/finish") {
      return MockResponse{308, "", {{"Location", "/billing/finish-here"}}, {}};
    }
    return json_answer(200, Json{{"pass", ours}}.dump());
  });
  EXPECT_EQ(subscribe(std::nullopt), "pass");
  EXPECT_EQ(stored_pass(), ours);
}

TEST_F(SignIn, WaitingEndsAfterItsTimeOrWhenTheServerStaysSilent) {
  serve([](const MockRequest&) { return MockResponse{202, "", {}, {}}; });
  // The second timing, 300 ms, is the whole wait and runs out here. The count below shows that a
  // 202 leads to another request.
  EXPECT_EQ(subscribe(std::nullopt, {20ms, 300ms, 2s}), kSignInTookTooLong);
  EXPECT_GE(server_->requests_to("/billing/finish").size(), 2u);

  env_.set("TOVU_AI_SERVER_URL", testing::closed_origin());
  // With 20 s to wait in all, this sentence shows that the sign-in gave up because of the silence,
  // not the time.
  EXPECT_EQ(subscribe(std::nullopt, {20ms, 20s, 200ms}), kServerUnreachable);

  // Any answer starts the silence count again: a server that fails twice, then answers, and
  // so on, keeps the sign-in waiting until its time is up.
  std::atomic<int> turn{0};
  serve([&](const MockRequest&) {
    MockResponse answer{202, "", {}, {}};
    // Turns 1 and 2 hang up, 3 answers, 4 and 5 hang up, 6 answers: there are never three failures
    // in a row.
    answer.hang_up = ++turn % 3 != 0;
    return answer;
  });
  EXPECT_EQ(subscribe(std::nullopt, {20ms, 600ms, 1s}), kSignInTookTooLong);
  // Six turns are two full rounds, so the sign-in outlived four hang-ups.
  EXPECT_GE(turn, 6);
}

TEST_F(SignIn, CancelEndsEveryWaitingFlowButNoLaterOne) {
  // 200 accepts the e-mail request and 202 leaves both sign-ins waiting, so that only the cancel
  // can end them early.
  serve([](const MockRequest& r) {
    return MockResponse{r.path() == "/site/billing/signin" ? 200 : 202, "", {}, {}};
  });
  auto first = subscribe_later(std::nullopt);
  auto second = subscribe_later("ann@example.com");
  wait_for_request("/billing/finish");
  // The finish request seen above may be the browser sign-in's. This path is requested by the
  // e-mail route alone, as the browser page is only handed to the desktop.
  for (int i = 0; i < 1000 && server_->requests_to("/site/billing/signin").empty(); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(call("cancel_connect").ok);
  EXPECT_EQ(first.get(), kSignInCancelled);
  EXPECT_EQ(second.get(), kSignInCancelled);

  EXPECT_EQ(subscribe(std::nullopt, {20ms, 200ms, 2s}), kSignInTookTooLong)
      << "a cancel given before a sign-in starts does not reach it";
}

// The finishing answer waits at the stand-in until the user has cancelled.
TEST_F(SignIn, ACancelWhileThePassIsOnItsWayStoresNothing) {
  // arrived tells the test that the request has reached the server, and go lets the answer out.
  // Together they place the cancel between the two without relying on sleeps.
  std::promise<void> arrived, go;
  auto go_signal = go.get_future();
  serve([&](const MockRequest&) {
    // A promise can be set once, so this handler is meant for a single request.
    arrived.set_value();
    // The bound keeps a test that failed before go.set_value() from holding the server for ever.
    go_signal.wait_for(10s);
    return json_answer(200, Json{{"pass", pass_with('C')}}.dump());
  });
  auto waiting = subscribe_later(std::nullopt);
  ASSERT_EQ(arrived.get_future().wait_for(10s), std::future_status::ready);
  // The cancel comes before the answer is let out, so the sign-in receives a good pass after it
  // was cancelled and has to drop it.
  ASSERT_TRUE(call("cancel_connect").ok);
  go.set_value();
  EXPECT_EQ(waiting.get(), kSignInCancelled);
  EXPECT_FALSE(stored_pass());
}

// The code's answer waits at the stand-in until the user has cancelled the e-mail sign-in.
TEST_F(SignIn, ACodeCheckedWhileItsSignInWasCancelledStoresNothing) {
  std::promise<void> arrived, go;
  auto go_signal = go.get_future();
  serve([&](const MockRequest& r) {
    if (r.path() == "/site/billing/signin") return MockResponse{200, "", {}, {}};
    // The waiting sign-in's own requests must pass without touching the promises; only the code's
    // request is held back.
    if (r.path() != "/billing/signin/code") return MockResponse{202, "", {}, {}};
    arrived.set_value();
    go_signal.wait_for(10s);
    return json_answer(200, Json{{"pass", pass_with('F')}}.dump());
  });
  auto waiting = subscribe_later("ann@example.com");
  wait_for_request("/billing/finish");
  // Runs on its own thread because its answer is held; a direct call would block here before the
  // cancel could be given.
  auto typed = std::async(std::launch::async, [&] { return call("signin_code", {{"code", "123456"}}); });
  ASSERT_EQ(arrived.get_future().wait_for(10s), std::future_status::ready);
  ASSERT_TRUE(call("cancel_connect").ok);
  // The sign-in ends while the code's answer is still held, so the code command comes back to a
  // sign-in that is already gone.
  EXPECT_EQ(waiting.get(), kSignInCancelled);
  go.set_value();
  Answer answer = typed.get();
  // The code command reports the cancel itself, with the same kind, rather than a success whose
  // pass was thrown away.
  EXPECT_EQ(answer.error, kSignInCancelled);
  EXPECT_EQ(answer.kind, FailureKind::Cancelled);
  EXPECT_FALSE(stored_pass());
}

TEST_F(SignIn, TypedCodesAreSixDigitsForTheWaitingEmailSignIn) {
  // No sign-in is waiting yet, so this sentence also shows that the form of a code is checked
  // before a sign-in is looked for.
  for (std::string code : {"12345", "1234567", "", "abcdef"}) {
    EXPECT_EQ(error("signin_code", {{"code", code}}), kCodeIsSixDigits) << code;
  }
  EXPECT_EQ(error("signin_code", {{"code", "123456"}}), kCodeRunOut);

  // The server's handler reads both by reference, so the test can change its answer between calls
  // without installing a new one.
  std::string code_answer_status = "401";
  Json code_answer = {{"error", "That code is wrong."}};
  serve([&](const MockRequest& r) {
    if (r.path() == "/billing/signin/code") {
      return json_answer(std::stoi(code_answer_status), code_answer.dump());
    }
    return MockResponse{r.path() == "/site/billing/signin" ? 200 : 202, "", {}, {}};
  });
  // A browser sign-in leaves nothing a code could finish.
  auto browser = subscribe_later(std::nullopt);
  wait_for_request("/billing/finish");
  EXPECT_EQ(error("signin_code", {{"code", "123456"}}), kCodeRunOut);
  call("cancel_connect");
  EXPECT_EQ(browser.get(), kSignInCancelled);

  auto waiting = subscribe_later("ann@example.com");
  wait_for_request("/site/billing/signin");
  // Everything but digits is dropped before counting: "1a2b3c4d5e6f" becomes 123456. A wrong code
  // doesn't end the sign-in, so the next one can be tried.
  for (std::string typed : {"123-456", "12 34 56", "1a2b3c4d5e6f"}) {
    EXPECT_EQ(error("signin_code", {{"code", typed}}), "That code is wrong.") << typed;
  }
  code_answer = {{"error", 5}};
  EXPECT_EQ(error("signin_code", {{"code", "123456"}}), kCodeDidntWork);
  code_answer_status = "200";
  // A success status without a usable pass stores nothing and leaves the sign-in waiting, which is
  // why it is cancelled below.
  code_answer = {{"pass", 5}};
  EXPECT_EQ(error("signin_code", {{"code", "123456"}}), kNoPassSent);
  EXPECT_FALSE(stored_pass());
  call("cancel_connect");
  EXPECT_EQ(waiting.get(), kSignInCancelled);
  // However a code was typed, the server gets the bare six digits.
  for (const auto& r : server_->requests_to("/billing/signin/code")) {
    EXPECT_EQ(Json::parse(r.body)["code"], "123456");
  }
}

TEST_F(SignIn, ABrowserThatWillNotOpenEndsTheSignIn) {
  serve([](const MockRequest&) { return MockResponse{202, "", {}, {}}; });
  desktop_->failure = "no browser";
  EXPECT_EQ(subscribe(std::nullopt), "Tovu couldn't open your browser. (no browser)");
  // Asking the server begins only after the browser has opened, so a failure there ends the
  // sign-in before a request is made.
  EXPECT_TRUE(server_->requests().empty());
}

}  // namespace
}  // namespace tovu
