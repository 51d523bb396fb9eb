/*
 * Puts one clip on the user's channel in two stages: a JSON request announces the video and gets
 * back an address, then the file goes to that address piece by piece until YouTube answers 200 or
 * 201. The byte offset carries the loop, and YouTube's answer to each piece decides where the next
 * one starts. A refused request becomes a sentence for the user through map_youtube_error, thrown
 * as CommandError, while finish turns the last answer into the result. The token is fetched once,
 * before the first request, and goes with both kinds of request.
 */
#include "social/youtube.hpp"

#include <charconv>
#include <cstdio>

#include "account/ai_server.hpp"
#include "command/app.hpp"
#include "lib/text.hpp"
#include "net/http_client.hpp"
#include "social/clip_upload.hpp"
#include "social/connections.hpp"
#include "social/posting.hpp"
#include "social/posts.hpp"
#include "social/tokens.hpp"

namespace tovu {
namespace {

// Eight MiB, a multiple of the 256 KiB that resumable uploads ask of each piece but the last.
constexpr uint64_t kPieceBytes = 8'388'608;
// YouTube may hold back part of a piece and ask for the rest again, but each piece of the file
// is sent at most this many times over.
constexpr uint64_t kSendsPerPiece = 4;
constexpr size_t kTitleChars = 100;
constexpr size_t kDescriptionChars = 5000;
constexpr const char* kUnreachable = "YouTube couldn't be reached. Check the internet connection.";
constexpr const char* kNotStarted = "YouTube didn't start the upload. Try again.";
constexpr const char* kPartWay = "YouTube's upload went wrong part way. Try again.";

// Accepts only tabs and printable ASCII, so one line break or non-ASCII byte refuses the whole
// value. An empty value passes.
bool is_header_text(const std::string& value) {
  for (unsigned char c : value) {
    if (c != '\t' && (c < 32 || c > 126)) return false;
  }
  return true;
}

// The last byte YouTube says it holds, from a "range" header such as "bytes=0-4194303".
std::optional<uint64_t> last_received(const std::optional<std::string>& range) {
  if (!range || !is_header_text(*range)) return std::nullopt;
  std::string_view number(*range);
  // The number after the last dash is the one wanted: "bytes=0-4194303" leaves "4194303". A value
  // with no dash is read whole.
  if (auto dash = number.rfind('-'); dash != std::string_view::npos) number.remove_prefix(dash + 1);
  if (number.starts_with('+')) number.remove_prefix(1);
  uint64_t value = 0;
  // from_chars stops at the first non-digit without an error, so the end is compared too: "12x" is
  // refused, not read as 12.
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (number.empty() || ec != std::errc() || end != number.data() + number.size()) {
    return std::nullopt;
  }
  return value;
}

PostResult finish(const Json& body, const PostingProgress& progress, const std::string& privacy,
                  bool is_private) {
  Json id = json_member(body, "id");
  // Sent before the id is looked at: the upload is over whatever the body says.
  progress("done", 1);
  if (!id.is_string() || id.get<std::string>().empty()) {
    // The video is on YouTube already: reported as posted, so nobody uploads it twice.
    return make_post_result("",
                            "YouTube took the video but didn't say where it is. Check YouTube "
                            "Studio.");
  }
  std::optional<std::string> note;
  // YouTube may settle on another privacy than the one asked for: asked "public" and answered
  // "private", the note names "private". When the two agree only a private video gets a note, and
  // an answer without the status gets none.
  Json answered = json_member(body, "status", "privacyStatus");
  if (answered.is_string() && answered.get<std::string>() == privacy) {
    if (is_private) note = "Uploaded as private: only you can see it.";
  } else if (answered.is_string()) {
    note = "YouTube made it " + answered.get<std::string>() +
           ": Tovu isn't verified by Google yet. Change it in YouTube Studio.";
  }
  // The id comes from the answer: encoded, it stays one segment of the page's path.
  return make_post_result(
      std::string(kYouTubeWeb) + "/shorts/" + percent_encode(id.get<std::string>()), note);
}

}  // namespace

// Brackets go first and white space is collapsed after, so "a < b" ends as "a b" without a double
// space.
std::string strip_angle_brackets(std::string_view text) {
  std::string kept;
  for (char c : text) {
    if (c != '<' && c != '>') kept += c;
  }
  return collapse_white_space(kept, std::string::npos);
}

// The cut comes last, so removed brackets and spaces don't count toward the limit. A title such as
// "<>" cleans to nothing and gives way to the fallback.
std::string youtube_title(const std::string& title, const std::string& fallback) {
  std::string cleaned = strip_angle_brackets(title);
  if (cleaned.empty()) cleaned = strip_angle_brackets(fallback);
  if (cleaned.empty()) cleaned = "Clip";
  return first_chars(cleaned, kTitleChars);
}

std::string map_youtube_error(const SignedInAs& as, long status, const std::string& body,
                              const std::string& activity) {
  Json answer = json_body(body);
  Json error = json_member(answer, "error");
  Json errors = json_member(error, "errors");
  std::string reason;
  if (errors.is_array() && !errors.empty()) {
    if (Json first = json_member(errors[0], "reason"); first.is_string()) reason = first;
  }
  // Tested before the reasons, so a 401 forgets the sign-in whatever reason the body gives.
  if (status == 401) {
    forget_refused_sign_in(as, "youtube");
    return "YouTube signed Tovu out. Connect it again in Settings → Posting.";
  }
  if (reason == "youtubeSignupRequired") {
    return "That Google account has no YouTube channel yet. Make one on YouTube, then post.";
  }
  if (reason == "uploadLimitExceeded") {
    return "Your channel has reached YouTube's upload limit for today.";
  }
  if (reason == "quotaExceeded") {
    return "Tovu's YouTube uploads for today are used up. Try again tomorrow.";
  }
  return "YouTube refused " + activity +
         with_server_detail(json_member(error, "message"), " (" + std::to_string(status) + ").");
}

PostResult post_to_youtube(App& app, std::shared_ptr<EventSink> events, const YouTubePost& post) {
  const auto clip = check_post_file(post.path, app.grants.get());
  const std::string token = get_platform_token(app, "youtube").access_token;
  // Redirects stay off for two reasons: the bearer token must not follow one to another address,
  // and 308, a redirect in plain HTTP, is here YouTube's call for more bytes and has to reach the
  // loop below.
  HttpClient client(Redirects::None);
  const uint64_t size = clip.nonempty_size();
  const std::string privacy = post.is_private ? "private" : "public";
  PostingProgress progress(std::move(events), "shorts");
  progress("uploading", 0);

  const std::string upload_origin =
      platform_api_origin("TOVU_YOUTUBE_UPLOAD_URL", "https://www.googleapis.com");
  Json video{{"snippet",
              {{"title", youtube_title(post.title, post.fallback_title)},
               {"description", first_chars(post.description, kDescriptionChars)},
               {"categoryId", "22"}}},
             {"status", {{"privacyStatus", privacy}, {"selfDeclaredMadeForKids", false}}}};
  HttpRequest open;
  open.method = "POST";
  // This request holds only the video's text and settings; "part" names the two objects in its
  // body, and the file's size and type are announced in the headers.
  open.url = upload_origin + "/upload/youtube/v3/videos?uploadType=resumable&part=snippet,status";
  open.headers = {{"authorization", "Bearer " + token},
                  {"x-upload-content-length", std::to_string(size)},
                  {"x-upload-content-type", "video/mp4"}};
  open.content_type = "application/json";
  open.body = to_compact(video);
  open.time_limit = std::chrono::seconds(60);
  auto opened = client.send(open);
  if (!opened) throw CommandError(client.no_answer_text(kUnreachable));
  if (opened->status < 200 || opened->status > 299) {
    throw CommandError(map_youtube_error({app, token}, opened->status, opened->body, "the upload"));
  }
  // The token goes with every piece, so the upload address must be YouTube's own upload host.
  const auto location = opened->header("location");
  // The text is checked before the address is taken apart. The origin is compared with the one the
  // upload was opened at, so an origin set through the environment holds for both stages.
  if (!location || !is_header_text(*location) || !is_upload_address(*location) ||
      origin_of(*location) != origin_of(upload_origin)) {
    throw CommandError(kNotStarted);
  }

  uint64_t offset = 0;
  // A service that takes a byte at a time would otherwise be sent the file piece by piece for
  // ever; the pieces sent are bounded by the file's size.
  const uint64_t most_pieces = (size / kPieceBytes + 1) * kSendsPerPiece;
  // A clip of 20,000,000 bytes spans 3 pieces, so at most 12 are sent. The loop ends only by
  // returning finish's result or by throwing.
  for (uint64_t pieces = 0;; ++pieces) {
    // The offset reaches the size when YouTube holds the last byte yet still answers 308; there is
    // nothing left to send then.
    if (offset >= size || pieces == most_pieces) throw CommandError(kPartWay);
    const uint64_t end = std::min(offset + kPieceBytes, size);
    // Content-range counts its last byte in: the third piece of that clip is "bytes
    // 16777216-19999999/20000000".
    const uint64_t last = end - 1;
    HttpRequest piece;
    piece.method = "PUT";
    piece.url = *location;
    piece.headers = {{"authorization", "Bearer " + token},
                     {"content-range", "bytes " + std::to_string(offset) + "-" +
                                           std::to_string(last) + "/" + std::to_string(size)}};
    piece.body = clip.piece(offset, end - offset);
    piece.time_limit = std::chrono::seconds(300);
    auto sent = client.send(piece);
    if (!sent) throw CommandError(client.no_answer_text(kUnreachable));
    if (sent->status == 200 || sent->status == 201) {
      return finish(json_body(sent->body), progress, privacy, post.is_private);
    }
    if (sent->status != 308) {
      throw CommandError(map_youtube_error({app, token}, sent->status, sent->body, "the video"));
    }
    const uint64_t received = last_received(sent->header("range")).value_or(last);
    // A range that does not move forward would send the same bytes for ever.
    if (received < offset || received >= size) throw CommandError(kPartWay);
    // The range names the last byte held, so the next piece starts one after it: 4194303 gives
    // 4194304, and the rest of a half-taken piece goes again.
    offset = received + 1;
    // Stops at 0.97, leaving the last step to finish: 8,388,608 of 20,000,000 bytes shows as about
    // 0.41.
    progress("uploading", static_cast<double>(offset) / static_cast<double>(size) * 0.97);
  }
}

}  // namespace tovu
