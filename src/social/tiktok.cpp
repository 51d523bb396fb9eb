/*
 * Sends a clip to the user's TikTok inbox, where the user finishes the post. post_to_tiktok checks
 * the file, announces its size and chunk plan, PUTs the chunks in order to the address TikTok
 * answers, then asks for the status until it is final or the looks run out. Until the last chunk
 * is accepted, a lost answer is an error; after that it becomes a result with a note, because the
 * video may already be with TikTok. Refusals are turned into sentences by map_tiktok_error, and a
 * failure found while processing by map_fail_reason.
 */
#include "social/tiktok.hpp"

#include <cstdio>
#include <cstdio>
#include <map>
#include <thread>

#include "account/ai_server.hpp"
#include "command/app.hpp"
#include "net/http_client.hpp"
#include "social/connections.hpp"
#include "social/posting.hpp"
#include "social/tokens.hpp"

namespace tovu {
namespace {

constexpr uint64_t kOneChunkBelow = 5'242'880;
constexpr uint64_t kLargestChunk = 10'485'760;
// The looks are spaced by status_every, with no wait before the first, so 40 looks make at most 39
// waits.
constexpr int kStatusLooks = 40;
constexpr const char* kUnreachable = "TikTok couldn't be reached. Check the internet connection.";
constexpr const char* kSentUnconfirmed =
    "TikTok took the video, but Tovu couldn't hear back about it. Look in your TikTok inbox "
    "before sending it again.";

// A missing member or one of another type reads as empty, so an odd answer does not throw here.
std::string text_or_empty(const Json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

// A reason not in the table is quoted in the sentence, so a new one still reaches the user; a
// missing or empty one gives the general sentence.
std::string map_fail_reason(const std::optional<std::string>& reason) {
  static const std::map<std::string, std::string> texts = {
      {"internal", "TikTok had a problem on its side. Send it again."},
      {"spam_risk", "TikTok flagged the upload and won't take it."},
      {"spam_risk_text", "TikTok flagged the upload and won't take it."},
      {"auth_removed",
       "Tovu's access to TikTok was removed during the upload. Connect it again in Settings → "
       "Accounts."},
      {"duration_check_failed", "TikTok won't take a video this long or this short."},
      {"frame_rate_check_failed",
       "TikTok won't take the video's frame rate (it needs 23 to 60 a second)."},
      {"file_format_check_failed", "TikTok couldn't read the video's format."},
      {"picture_size_check_failed", "TikTok won't take the video's picture size."},
      {"spam_risk_too_many_posts",
       "TikTok says this account has posted through apps too often today. Post from the TikTok "
       "app instead."},
      {"spam_risk_user_banned_from_posting", "TikTok isn't letting this account post right now."},
  };
  if (!reason || reason->empty()) return "TikTok couldn't use the video.";
  auto it = texts.find(*reason);
  return it != texts.end() ? it->second : "TikTok couldn't use the video (" + *reason + ").";
}

// Used for the API calls only. The chunk PUTs go to the address TikTok hands back and carry no
// bearer token.
HttpRequest api_request(const std::string& path, const std::string& token, const Json& body,
                        std::chrono::seconds limit) {
  HttpRequest request;
  request.method = "POST";
  request.url = platform_api_origin("TOVU_TIKTOK_API_URL", "https://open.tiktokapis.com") + path;
  request.headers = {{"authorization", "Bearer " + token}};
  request.content_type = "application/json";
  request.body = to_compact(body);
  request.time_limit = limit;
  return request;
}

}  // namespace

// The count rounds down and the last chunk takes the rest. 26,214,400 bytes give chunks of
// 10,485,760 and a count of 2, the second holding 15,728,640 bytes. From 5,242,880 up to
// 10,485,760 bytes the chunk is the whole file. Size 0 would give one empty chunk, so the caller
// rules it out first.
TikTokChunks plan_tiktok_chunks(uint64_t size) {
  if (size < kOneChunkBelow) return {size, 1};
  uint64_t chunk = std::min(size, kLargestChunk);
  return {chunk, std::max<uint64_t>(1, size / chunk)};
}

// Chooses by TikTok's error code, not by the HTTP status, which appears only when the answer has
// neither code nor message.
std::string map_tiktok_error(const SignedInAs& as, long status, const Json& body,
                             const std::string& activity) {
  const std::string code = server_text(text_or_empty(json_member(body, "error", "code")));
  if (code == "access_token_invalid") {
    // Drops the refused sign-in, passing along the token it was sent with.
    forget_refused_sign_in(as, "tiktok");
    return "TikTok signed Tovu out. Connect it again in Settings → Posting.";
  }
  if (code == "scope_not_authorized") {
    return "TikTok didn't let Tovu upload. Connect it again in Settings → Posting and allow "
           "uploading.";
  }
  if (code == "rate_limit_exceeded") return "TikTok asked Tovu to slow down. Try again in a minute.";
  if (code == "spam_risk_too_many_pending_share") {
    return "TikTok holds five drafts from apps a day. Post or delete some in TikTok, then try "
           "again.";
  }
  if (code == "spam_risk_user_banned_from_posting") {
    return "TikTok isn't letting this account post right now.";
  }
  const std::string message = server_text(text_or_empty(json_member(body, "error", "message")));
  // TikTok's message comes first, then the code, then the status, as in "TikTok refused the upload
  // (400)."
  std::string detail = !message.empty() ? ": " + message
                       : !code.empty()  ? " (" + code + ")."
                                        : " (" + std::to_string(status) + ").";
  return "TikTok refused " + activity + detail;
}

PostResult post_to_tiktok(App& app, std::shared_ptr<EventSink> events, const std::string& path,
                          const TikTokTimings& timings) {
  // The file is checked before the sign-in is fetched, so a clip that cannot be posted fails
  // without any network call from this function.
  const auto clip = check_post_file(path, app.grants.get());
  const PlatformSignIn sign_in = get_platform_token(app, "tiktok");
  HttpClient client(Redirects::None);
  // Throws on an empty file; the plan, the byte ranges and the progress division below all rely on
  // a size above 0.
  const uint64_t size = clip.nonempty_size();
  const TikTokChunks plan = plan_tiktok_chunks(size);
  PostingProgress progress(std::move(events), "tiktok");
  progress("uploading", 0);

  // These numbers come from the same plan that cuts the chunks below, so the announced count and
  // the PUTs agree.
  Json source{{"source", "FILE_UPLOAD"},
              {"video_size", size},
              {"chunk_size", plan.chunk_size},
              {"total_chunk_count", plan.count}};
  auto started = client.send(api_request("/v2/post/publish/inbox/video/init/",
                                         sign_in.access_token, Json{{"source_info", source}},
                                         std::chrono::seconds(60)));
  if (!started) throw CommandError(client.no_answer_text(kUnreachable));
  Json start_body = json_body(started->body);
  if (started->status < 200 || started->status > 299) {
    throw CommandError(map_tiktok_error({app, sign_in.access_token}, started->status, start_body, "the upload"));
  }
  Json upload_url = json_member(start_body, "data", "upload_url");
  if (!upload_url.is_string()) throw CommandError("TikTok didn't start the upload. Try again.");
  // Unlike the upload address, this may be missing: the upload goes on, the status loop is
  // skipped, and the answer is the "still processing" one.
  const std::string publish_id = text_or_empty(json_member(start_body, "data", "publish_id"));

  for (uint64_t k = 0; k < plan.count; ++k) {
    const uint64_t first = k * plan.chunk_size;
    // Both ends are inclusive. With 26,214,400 bytes in 2 chunks the ranges are 0-10485759 and
    // 10485760-26214399, so the last chunk reaches the file's end whatever the division left over.
    const uint64_t last = k + 1 == plan.count ? size - 1 : first + plan.chunk_size - 1;
    HttpRequest put;
    put.method = "PUT";
    put.url = upload_url.get<std::string>();
    put.content_type = "video/mp4";
    put.headers = {{"content-range", "bytes " + std::to_string(first) + "-" +
                                         std::to_string(last) + "/" + std::to_string(size)}};
    // Holds one chunk in memory at a time. The last may be nearly twice kLargestChunk, as it also
    // carries the remainder.
    put.body = clip.piece(first, last - first + 1);
    put.time_limit = std::chrono::seconds(300);
    // The upload address is TikTok's to choose, but only as https (or the loopback test host).
    auto sent = is_upload_address(put.url) ? client.send(put) : std::nullopt;
    // An address that was turned down ends here too, as if there had been no answer.
    if (!sent) throw CommandError(client.no_answer_text(kUnreachable));
    if (sent->status < 200 || sent->status > 299) {
      throw CommandError(map_tiktok_error({app, sign_in.access_token}, sent->status, json_body(sent->body), "the video"));
    }
    // Sending fills the bar to 0.95 and the rest is left for processing. In the example above the
    // first chunk gives 0.4 × 0.95 = 0.38.
    progress("uploading", static_cast<double>(last + 1) / static_cast<double>(size) * 0.95);
  }
  progress("processing", 0.96);
  std::fprintf(stderr, "tovu: TikTok inbox upload sent, publish_id %s; waiting for TikTok\n",
               publish_id.c_str());

  // Kept only for the log line written when the looks run out.
  std::string last_status;
  int looks = 0;
  while (!publish_id.empty() && looks < kStatusLooks) {
    if (looks > 0) std::this_thread::sleep_for(timings.status_every);
    // Counted before the request, so looks that end in `continue` use up the limit too and the
    // loop must end.
    ++looks;
    auto answer = client.send(api_request("/v2/post/publish/status/fetch/",
                                          sign_in.access_token,
                                          Json{{"publish_id", publish_id}},
                                          std::chrono::seconds(30)));
    if (!answer) {
      // TikTok already holds the video: a lost status answer must not invite a second upload.
      std::fprintf(stderr,
                   "tovu: TikTok publish_id %s status check got no answer; the video was sent\n",
                   publish_id.c_str());
      progress("done", 1);
      return make_post_result("", kSentUnconfirmed);
    }
    // Too many requests or a server error says nothing about the video, so it costs one look
    // instead of failing the post.
    if (answer->status == 429 || answer->status >= 500) {
      last_status = "HTTP " + std::to_string(answer->status);
      continue;
    }
    Json body = json_body(answer->body);
    Json code = json_member(body, "error", "code");
    // A missing, non-text or empty code counts as success, as does "ok". A code of any other text
    // is a refusal even when the HTTP status is 200.
    bool no_error = code.is_null() || !code.is_string() || code.get<std::string>().empty() ||
                    code.get<std::string>() == "ok";
    if (answer->status < 400 && no_error) {
      Json status = json_member(body, "data", "status");
      const std::string state = text_or_empty(status);
      // Thrown as an error, without a "done" step, since TikTok itself says the video failed.
      if (state == "FAILED") {
        Json reason = json_member(body, "data", "fail_reason");
        std::optional<std::string> why;
        if (reason.is_string()) why = reason.get<std::string>();
        // The wording is for the log only; the user gets the sentence from map_fail_reason.
        const std::string said = why ? "Some(\"" + *why + "\")" : std::string("None");
        std::fprintf(stderr, "tovu: TikTok publish_id %s failed: %s\n", publish_id.c_str(),
                     said.c_str());
        throw CommandError(map_fail_reason(why));
      }
      if (state == "PUBLISH_COMPLETE") {
        std::fprintf(stderr, "tovu: TikTok publish_id %s is already posted\n", publish_id.c_str());
        progress("done", 1);
        return make_post_result("", "TikTok says it's already been posted from your inbox.");
      }
      if (state == "SEND_TO_USER_INBOX") {
        std::fprintf(stderr, "tovu: TikTok publish_id %s is in the inbox\n", publish_id.c_str());
        progress("done", 1);
        return make_post_result("",
                                "Sent to your TikTok inbox. Open TikTok, tap the notification, "
                                "paste the caption and post.");
      }
      // Any other state, an empty one included, is taken as still in progress and looked at again.
      last_status = state;
      continue;
    }
    Json error = json_member(body, "error");
    std::fprintf(stderr, "tovu: TikTok publish_id %s status check refused: %s\n",
                 publish_id.c_str(), to_compact(error).c_str());
    // A refused status check ends the post at once; only 429 and 5xx answers are tried again.
    throw CommandError(map_tiktok_error({app, sign_in.access_token}, answer->status, body, "the upload"));
  }
  // Reached when the looks ran out or when TikTok gave no publish_id, in which case the looks are
  // 0 and the status is empty.
  std::fprintf(stderr, "tovu: TikTok publish_id %s still %s after %d looks\n", publish_id.c_str(),
               last_status.c_str(), looks);
  progress("done", 1);
  PostResult result = make_post_result(
      "",
      "TikTok is still processing it. It should reach your TikTok inbox in a few minutes; if "
      "it doesn't, send it again.");
  // Set on this answer alone; the other results leave it unset, so their JSON has no such key.
  result.still_processing = true;
  return result;
}

}  // namespace tovu
