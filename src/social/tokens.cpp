#include "social/tokens.hpp"

#include <array>
#include <limits>
#include <mutex>

#include "account/ai_server.hpp"
#include "command/command.hpp"
#include "settings/keys.hpp"

namespace tovu {
namespace {

std::mutex& renewal_lock(const std::string& key) {
  static std::array<std::mutex, 5> locks;
  const auto& keys = platform_keys();
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == key) return locks[i];
  }
  throw CommandError(kUnknownPlatform);
}

std::string not_connected(const std::string& display) {
  return display + " isn't connected. Connect it in Settings → Posting.";
}

// The record that took the place of `was` while it was being renewed: the same account renewed
// by another window is used; another account, or a record about to run out, is not.
PlatformSignIn current_or_changed(const PlatformSignIn& now, const PlatformSignIn& was,
                                  const std::string& display) {
  if (now.member_id == was.member_id && now.expires_at > get_unix_time_ms() + kRenewalMarginMs) {
    return now;
  }
  throw CommandError("Your " + display + " sign-in changed meanwhile. Try again.");
}

PlatformSignIn renew(App& app, const std::string& key, const std::string& display,
                     const PlatformSignIn& sign_in) {
  if (!sign_in.refresh_token) {
    throw CommandError("Your " + display +
                       " sign-in has expired. Connect it again in Settings → Posting.");
  }
  // The refresh token is a credential: it goes to the maker's server and no redirect takes it on.
  HttpClient client = build_http_client();
  HttpRequest request;
  request.method = "POST";
  request.url = ai_server_app_url() + "/connect/" + key + "/refresh";
  request.content_type = "application/json";
  request.body = to_compact(Json{{"refreshToken", *sign_in.refresh_token}});
  request.time_limit = std::chrono::seconds(20);
  auto response = client.send(request);
  if (!response) throw CommandError(client.no_answer_text(kServerUnreachable));
  Json body = json_body(response->body);
  if (response->status == 200 && body.is_object()) {
    auto token = body.find("accessToken");
    auto expires = body.find("expiresAt");
    if (token != body.end() && token->is_string() && expires != body.end() &&
        json_fields::is_whole_in(*expires, std::numeric_limits<int64_t>::min(),
                    std::numeric_limits<int64_t>::max())) {
      PlatformSignIn renewed = sign_in;
      renewed.access_token = token->get<std::string>();
      renewed.expires_at = expires->get<int64_t>();
      auto refresh = body.find("refreshToken");
      if (refresh != body.end() && refresh->is_string() && !refresh->get<std::string>().empty()) {
        renewed.refresh_token = refresh->get<std::string>();
      }
      // The renewal is of the record read before the request: stored only while that record
      // still stands, so a disconnect or a new connect meanwhile is kept.
      auto now = replace_platform_sign_in(app, key, sign_in, renewed);
      if (!now) throw CommandError(not_connected(display));
      if (sign_in_json(*now) == sign_in_json(renewed)) return renewed;
      return current_or_changed(*now, sign_in, display);
    }
  }
  if (body.is_object()) {
    auto signed_out = body.find("signedOut");
    if (signed_out != body.end() && signed_out->is_boolean() && signed_out->get<bool>()) {
      replace_platform_sign_in(app, key, sign_in, std::nullopt);
    }
  }
  throw CommandError(
      error_text(body).value_or(display + " couldn't renew Tovu's sign-in. Try again."));
}

}  // namespace

PlatformSignIn get_platform_token(App& app, const std::string& key) {
  const std::string display = check_platform_key(key);
  std::lock_guard lock(renewal_lock(key));
  auto sign_in = load_platform_sign_in(app, key);
  if (!sign_in) throw CommandError(not_connected(display));
  if (sign_in->expires_at > get_unix_time_ms() + kRenewalMarginMs) return *sign_in;
  return renew(app, key, display, *sign_in);
}

}  // namespace tovu
