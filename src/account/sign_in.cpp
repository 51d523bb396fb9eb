/*
 * Obtains the AI pass through a browser or e-mail sign-in and stores it. subscribe_ai makes a
 * random state and secret, starts the sign-in with the secret's SHA-256, then polls with the
 * secret itself until a final answer arrives. An e-mail sign-in also leaves its state, secret and
 * cancel token in one mutex-guarded slot, where signin_code, called meanwhile, picks them up to
 * finish the same sign-in with a typed code. Both routes store the pass through store_handed_pass.
 */
#include "account/sign_in.hpp"

#include <memory>
#include <mutex>

#include "account/ai_pass.hpp"
#include "account/ai_server.hpp"
#include "command/app.hpp"
#include "command/command.hpp"
#include "command/sign_in_waits.hpp"
#include "lib/digest.hpp"
#include "lib/text.hpp"
#include "net/loopback_listener.hpp"
#include "settings/keys.hpp"

namespace tovu {
namespace {

using Clock = std::chrono::steady_clock;

// The e-mail sign-in that a typed code can finish: only the latest one.
struct PendingSignIn {
  std::string state;
  std::string secret;
  // Shared, so the copy signin_code holds stays valid even if subscribe_ai returns in the
  // meantime.
  std::shared_ptr<CancelToken> wait;
};

std::mutex pending_mutex;
std::optional<PendingSignIn> pending;

void set_pending_signin(PendingSignIn sign_in) {
  std::lock_guard lock(pending_mutex);
  pending = std::move(sign_in);
}

// Answers a copy so that the lock is not held during the request that follows.
std::optional<PendingSignIn> copy_pending_signin() {
  std::lock_guard lock(pending_mutex);
  return pending;
}

// Empties the slot; with a state, only while it still holds that sign-in, so a sign-in that
// ends late cannot take away the slot of the one that replaced it.
void clear_pending_signin(const std::string* state = nullptr) {
  std::lock_guard lock(pending_mutex);
  if (!state || (pending && pending->state == *state)) pending.reset();
}

// The pass in a successful answer; a pass-shaped text or nothing.
std::optional<std::string> pass_in(const Json& body) {
  if (!body.is_object()) return std::nullopt;
  auto it = body.find("pass");
  if (it == body.end() || !it->is_string()) return std::nullopt;
  std::string pass = trim(it->get<std::string>());
  if (!is_ai_pass_shaped(pass)) return std::nullopt;
  return pass;
}

SettingsView store_handed_pass(App& app, const Json& body) {
  auto pass = pass_in(body);
  // Must stop here: store_ai_pass takes a blank text as an order to remove the stored pass.
  if (!pass) throw CommandError(kNoPassSent);
  return store_ai_pass(credential_store(app), *pass);
}

void ask_for_email(HttpClient& client, const std::string& address, const std::string& state,
                   const std::string& check, uint16_t port) {
  HttpRequest request;
  request.method = "POST";
  request.url = web_site_base() + "/billing/signin";
  request.content_type = "application/x-www-form-urlencoded";
  // State and check are hexadecimal digits and the port is a number, so the typed address is the
  // one value that needs encoding; a raw "&" in it would start another field.
  request.body = "state=" + state + "&check=" + check + "&port=" + std::to_string(port) +
                 "&email=" + percent_encode(address);
  request.time_limit = std::chrono::seconds(20);
  auto response = client.send(request);
  if (!response) throw CommandError(client.no_answer_text(kServerUnreachable));
  if (response->status == 200) return;
  if (response->status == 429) throw CommandError(kTooManyTries);
  if (response->status == 503) throw CommandError(kSigningInOff);
  throw CommandError(kNoLinkSent);
}

SettingsView wait_for_pass(App& app, HttpClient& client, const CancelToken& cancel,
                           const LoopbackListener& listener, const std::string& state,
                           const std::string& secret, const SignInTimings& timings) {
  HttpResponse response =
      poll_sign_in_finish(client, ai_origin() + "/billing/finish", cancel, listener, state,
                          secret, timings, kSignInCancelled, kSignInTookTooLong);
  Json body = json_body(response.body);
  // Polling never hands back a 202, so whatever isn't 200 here is a final refusal.
  if (response.status == 200) return store_handed_pass(app, body);
  throw CommandError(error_text(body).value_or(kDidntFinish));
}

}  // namespace

HttpResponse poll_sign_in_finish(HttpClient& client, const std::string& url,
                                 const CancelToken& cancel, const LoopbackListener& listener,
                                 const std::string& state, const std::string& secret,
                                 const SignInTimings& timings, const char* cancelled,
                                 const char* too_long) {
  const auto start = Clock::now();
  // When the server stopped answering; the start while it answers.
  Clock::time_point failing_since = start;
  bool failing = false;
  while (true) {
    // Waiting comes first, so the first request goes out one interval after the start, and a
    // cancel ends the pause early.
    if (cancel.wait_for(timings.poll_every)) throw CommandError(cancelled, FailureKind::Cancelled);
    // Checked between requests, so one begun just before the limit can still run its 15 s and
    // succeed.
    if (Clock::now() - start > timings.give_up_after) throw CommandError(too_long);
    // Read anew each round, because the browser may come back at any moment; until then null is
    // sent.
    auto release = listener.release();
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.content_type = "application/json";
    request.body = to_compact(Json{{"state", state},
                                   {"secret", secret},
                                   {"release", release ? Json(*release) : Json(nullptr)}});
    request.time_limit = std::chrono::seconds(15);
    auto response = client.send(request);
    // An oversized answer shows the server is reachable, so it ends the wait at once and doesn't
    // count as silence.
    if (!response && client.answer_too_large()) throw CommandError(kAnswerTooLarge);
    if (!response) {
      // The silence is measured from the end of the first failed request. With 15 s timeouts and 2
      // s pauses, failures fall at 0, 17, 34, 51 and 68 s, and the one at 68 s exceeds the default
      // 60 s.
      if (!failing) failing_since = Clock::now();
      failing = true;
      if (Clock::now() - failing_since > timings.unreachable_for) {
        throw CommandError(kServerUnreachable);
      }
      continue;
    }
    failing = false;
    if (response->status == 202) continue;
    // A cancel given while this answer was on its way still counts: nothing comes of it.
    if (cancel.cancelled()) throw CommandError(cancelled, FailureKind::Cancelled);
    return *response;
  }
}

SettingsView subscribe_ai(App& app, const std::optional<std::string>& email,
                          const SignInTimings& timings) {
  SignInWait wait;
  const std::string state = make_random_hex();
  const std::string secret = make_random_hex();
  const std::string check = sha256_hex(secret);
  auto listener = start_loopback_listener(state, web_site_base() + "/billing/thanks");
  if (!listener) throw CommandError(kListenerFailed);
  HttpClient client = sign_in_http_client();
  std::string address = email ? trim(*email) : "";
  // Empties the slot for browser sign-ins too, so a code typed from now on can't finish an earlier
  // e-mail sign-in.
  clear_pending_signin();
  // However the sign-in ends, its pending code goes (the listener and the wait go with scope).
  struct ClearPending {
    // A reference is enough: `state` is declared earlier in the function and so outlives this
    // guard.
    const std::string& state;
    ~ClearPending() { clear_pending_signin(&state); }
  } clear_at_end{state};
  if (!address.empty()) {
    // Filled before the e-mail is requested, since the code could be typed before that request
    // returns. If the request throws, clear_at_end empties the slot.
    set_pending_signin({state, secret, wait.token()});
    ask_for_email(client, address, state, check, listener->port());
  } else {
    std::string page = web_site_base() + "/billing/signin?state=" + state + "&check=" + check +
                       "&port=" + std::to_string(listener->port());
    if (auto failure = browser_open_error(app, page)) throw CommandError(*failure);
  }
  return wait_for_pass(app, client, *wait.token(), *listener, state, secret, timings);
}

SettingsView signin_code(App& app, const std::string& code) {
  std::string digits;
  // Separators are dropped: "123-456" becomes 123456, while five or seven digits are refused
  // without asking the server.
  for (char c : code) {
    if (c >= '0' && c <= '9') digits += c;
  }
  if (digits.size() != 6) throw CommandError(kCodeIsSixDigits);
  auto sign_in = copy_pending_signin();
  if (!sign_in) throw CommandError(kCodeRunOut);
  HttpClient client = sign_in_http_client();
  HttpRequest request;
  request.method = "POST";
  request.url = ai_origin() + "/billing/signin/code";
  request.content_type = "application/json";
  request.body =
      to_compact(Json{{"state", sign_in->state}, {"secret", sign_in->secret}, {"code", digits}});
  request.time_limit = std::chrono::seconds(20);
  auto response = client.send(request);
  if (!response) throw CommandError(client.no_answer_text(kServerUnreachable));
  Json body = json_body(response->body);
  if (response->status < 200 || response->status > 299) {
    throw CommandError(error_text(body).value_or(kCodeDidntWork));
  }
  // The sign-in the code finishes was cancelled while the code was checked: nothing is stored.
  if (sign_in->wait->cancelled()) throw CommandError(kSignInCancelled, FailureKind::Cancelled);
  // Stored before the wait is cancelled: if storing throws, the e-mail sign-in goes on waiting and
  // can still finish.
  SettingsView view = store_handed_pass(app, body);
  sign_in->wait->cancel();  // the e-mail sign-in it finished stops waiting
  return view;
}

}  // namespace tovu
