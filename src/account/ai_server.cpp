/*
 * Builds the origins, HTTP clients and small JSON helpers that account requests share. The clients
 * differ in their redirect rule alone, so choosing one decides where a request's secrets may
 * travel. post_to_ai_server ties the pieces together: origin plus path, the client that follows no
 * redirect, then either the parsed answer or a CommandError.
 */
#include "account/ai_server.hpp"

#include "command/app.hpp"
#include "command/command.hpp"
#include "lib/digest.hpp"
#include "lib/json_fields.hpp"
#include "lib/text.hpp"
#include "settings/keys.hpp"

namespace tovu {
namespace {

constexpr const char* kMakersWebSite = "https://tovu.app";

std::string without_trailing_slashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace

std::string ai_origin() {
  return without_trailing_slashes(ai_server_base_url());
}

std::string web_site_base() {
  // A variable holding nothing but blanks counts as unset.
  if (auto site = env_text("TOVU_WEB_SITE_URL"); site && !is_blank(*site)) {
    return without_trailing_slashes(trim(*site));
  }
  // The trailing slashes are gone before the comparison, so kMakersAiServerUrl has to be written
  // without one to match.
  std::string ai = ai_origin();
  return ai == kMakersAiServerUrl ? kMakersWebSite : ai;
}

HttpClient build_http_client() {
  return HttpClient(Redirects::None);
}

HttpClient default_http_client() {
  return HttpClient(Redirects::Follow);
}

HttpClient sign_in_http_client() {
  return HttpClient(Redirects::SameOrigin);
}

Json json_body(const std::string& body) {
  ParsedJson parsed = parse_json(body);
  return parsed.ok ? parsed.root : Json(nullptr);
}

std::optional<std::string> error_text(const Json& body) {
  if (!body.is_object()) return std::nullopt;
  auto it = body.find("error");
  if (it == body.end() || !it->is_string()) return std::nullopt;
  std::string text = server_text(it->get<std::string>());
  if (text.empty()) return std::nullopt;
  return text;
}

Json post_to_ai_server(const std::string& path, const std::string& pass, const Json& body) {
  HttpClient client = build_http_client();
  HttpRequest request;
  request.method = "POST";
  // The origin ends without a slash, so `path` must begin with one.
  request.url = ai_origin() + path;
  request.headers = {{"x-api-key", pass}};
  request.body = to_compact(body);
  request.content_type = "application/json";
  request.time_limit = std::chrono::seconds(30);
  auto response = client.send(request);
  if (!response) throw CommandError(client.no_answer_text(kServerUnreachable));
  // Parsed before the status is judged because a refusal needs the body too. A body that isn't
  // JSON becomes null, error_text finds nothing in it, and kDidntGoThrough is shown.
  Json answer = json_body(response->body);
  if (response->status >= 200 && response->status <= 299) return answer;
  throw CommandError(error_text(answer).value_or(kDidntGoThrough));
}

std::string make_random_hex() {
  auto code = random_hex(32);
  if (!code) throw CommandError(kNoRandomCode);
  return *code;
}

}  // namespace tovu
