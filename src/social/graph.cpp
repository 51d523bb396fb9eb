/*
 * Builds and sends Meta Graph requests and turns what goes wrong into sentences for the user.
 * Callers make a request with one of the builders and pass it to graph_send, which throws a
 * CommandError for a missing answer or a status that is no success. upload_to_meta ends in the
 * same call, once it has checked where the clip's bytes would go. Refusals are worded by
 * map_meta_error, which also drops the stored sign-in on code 190, so wording an error can change
 * the connection.
 */
#include "social/graph.hpp"

#include "account/ai_server.hpp"
#include "command/command.hpp"
#include "social/connections.hpp"
#include "social/posting.hpp"

namespace tovu {
namespace {

// A code or subcode counts only as a whole number.
std::optional<int64_t> whole(const Json& value) {
  if (!value.is_number_integer()) return std::nullopt;
  // A number above INT64_MAX does not fit the signed result, so it counts as no code instead of
  // wrapping to a negative one.
  if (value.is_number_unsigned() && value.get<uint64_t>() > INT64_MAX) return std::nullopt;
  return value.get<int64_t>();
}

bool is_meta_address(const std::string& url) {
  if (!is_upload_address(url)) return false;
  // Origins are compared for equality, so an address that merely begins like one of these does not
  // pass. Both sides follow the environment overrides.
  const std::string origin = origin_of(url);
  return origin == origin_of(graph_base()) || origin == origin_of(meta_upload_origin());
}

}  // namespace

std::string graph_base() {
  return platform_api_origin("TOVU_GRAPH_API_URL", "https://graph.facebook.com") + "/v25.0";
}

std::string meta_upload_origin() {
  return platform_api_origin("TOVU_META_UPLOAD_URL", "https://rupload.facebook.com");
}

HttpRequest graph_form_post(const std::string& url,
                            const std::vector<std::pair<std::string, std::string>>& form,
                            std::chrono::seconds limit) {
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.content_type = "application/x-www-form-urlencoded";
  request.body = encode_form_body(form);
  request.time_limit = limit;
  return request;
}

HttpRequest graph_fields_get(const std::string& id, const std::string& fields,
                             const std::string& token, std::chrono::seconds limit) {
  HttpRequest request;
  request.url = graph_base() + "/" + percent_encode(id) + "?" +
                encode_form_body({{"fields", fields}, {"access_token", token}});
  request.time_limit = limit;
  return request;
}

void attach_meta_upload_body(HttpRequest& request, uint64_t size) {
  request.headers.emplace_back("file_size", std::to_string(size));
}

void upload_to_meta(App& app, HttpClient& client, const std::string& key, const Json& handed,
                    const std::string& fallback, const std::string& token, const OpenClip& clip,
                    uint64_t size) {
  HttpRequest upload;
  upload.method = "POST";
  upload.url = handed.is_string() ? handed.get<std::string>() : fallback;
  // Offset 0, together with the full size in file_size, sends the clip in one piece from its first
  // byte.
  upload.headers = {{"authorization", "OAuth " + token}, {"offset", "0"}};
  attach_meta_upload_body(upload, size);
  upload.file_body = clip.slice(0, size);
  upload.time_limit = std::chrono::seconds(600);
  if (!is_meta_address(upload.url)) throw CommandError(unreachable_text(key));
  graph_send({app, token}, client, key, "the video", upload);
}

HttpResponse graph_send(const SignedInAs& as, HttpClient& client, const std::string& key,
                        const std::string& activity, const HttpRequest& request) {
  HttpResponse answer = answer_or_fail(client, request, unreachable_text(key));
  if (!is_success(answer.status)) throw CommandError(map_meta_error(as, key, activity, answer));
  return answer;
}

std::string map_meta_error(const SignedInAs& as, const std::string& key, const std::string& activity,
                           const HttpResponse& answer) {
  const std::string name = check_platform_key(key);
  const Json error = member_at(json_body(answer.body), {"error"});
  // A code that is missing or no whole number stays an empty optional, which equals none of the
  // numbers below, so such an answer falls through to Meta's text or the bare status.
  const auto code = whole(member_at(error, {"code"}));
  const auto subcode = whole(member_at(error, {"error_subcode"}));
  if (code == 190) {
    forget_refused_sign_in(as, key);
    return name + " signed Tovu out. Connect it again in Settings → Posting.";
  }
  // Tested ahead of the general codes: code 4 with this subcode answers "tomorrow", not "in a few
  // minutes".
  if (subcode == 2207042) {
    return name + "'s limit on posts from apps today is reached. Try again tomorrow.";
  }
  if (code == 4 || code == 17 || code == 32 || code == 368 || code == 613) {
    return name + " asked Tovu to slow down. Try again in a few minutes.";
  }
  if (code == 10 || code == 200) {
    return name +
           " didn't let Tovu post as you. Connect it again in Settings → Posting and allow "
           "posting.";
  }
  // The first field that holds a text wins. With neither, a 500 for the activity "the Reel" ends
  // in "refused the Reel (500)."
  for (const char* field : {"error_user_msg", "message"}) {
    Json text = member_at(error, {field});
    if (text.is_string()) return name + " refused " + activity + with_server_detail(text, "");
  }
  return name + " refused " + activity + " (" + std::to_string(answer.status) + ").";
}

}  // namespace tovu
