#pragma once
// Signing in to the AI service without a password typed into the app: in the browser, or by
// a link and a six-digit code sent by e-mail. Either way the command waits, asking the server
// every few seconds, until the server hands over the user's AI pass, which is then stored.
#include <chrono>
#include <optional>
#include <string>

#include "settings/settings_view.hpp"

namespace tovu {

struct App;
class CancelToken;
class HttpClient;
class LoopbackListener;
struct HttpResponse;

inline constexpr const char* kSignInCancelled =
    "Cancelled. Sign in again whenever you want Tovu AI on.";
inline constexpr const char* kSignInTookTooLong =
    "That took too long. Sign in again to turn Tovu AI on.";
inline constexpr const char* kTooManyTries =
    "Too many tries at once. Wait a minute, then try again.";
inline constexpr const char* kSigningInOff = "Signing in isn't switched on yet.";
inline constexpr const char* kNoLinkSent =
    "That address couldn't be sent a link. Check it and try again.";
inline constexpr const char* kDidntFinish = "That didn't finish. Try again.";
inline constexpr const char* kNoPassSent =
    "Tovu's server answered without a Tovu AI pass, so nothing changed. Try again.";
inline constexpr const char* kCodeIsSixDigits = "The code is six digits.";
inline constexpr const char* kCodeRunOut = "That code has run out. Ask for a new one.";
inline constexpr const char* kCodeDidntWork = "That code didn't work. Try again.";

// How often the server is asked, when waiting ends, and how long the server may stay silent.
struct SignInTimings {
  std::chrono::milliseconds poll_every{2000};
  std::chrono::milliseconds give_up_after{std::chrono::seconds(3300)};
  std::chrono::milliseconds unreachable_for{std::chrono::seconds(60)};
};

// Asks the maker's server at `url` until a sign-in in the browser finishes there: after each
// `poll_every`, a POST of the state, the secret and the release the browser brought back.
// Answers the first answer other than 202; throws CommandError with `cancelled` when cancelled
// (also while that answer was on its way), `too_long` past give_up_after, and
// kServerUnreachable when the server stays silent longer than unreachable_for.
HttpResponse poll_sign_in_finish(HttpClient& client, const std::string& url,
                                 const CancelToken& cancel, const LoopbackListener& listener,
                                 const std::string& state, const std::string& secret,
                                 const SignInTimings& timings, const char* cancelled,
                                 const char* too_long);

// Signs in by browser (no address, or a blank one) or by e-mail, and answers the settings
// view once the pass is stored. cancel_waiting_sign_ins() ends the wait with kSignInCancelled.
SettingsView subscribe_ai(App& app, const std::optional<std::string>& email,
                          const SignInTimings& timings = {});

// Finishes the waiting e-mail sign-in with the code typed in (its digits only), stores the
// pass and ends that sign-in's wait.
SettingsView signin_code(App& app, const std::string& code);

}  // namespace tovu
