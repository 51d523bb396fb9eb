/*
 * Uploads a clip to LinkedIn in the parts LinkedIn asks for and publishes it as a public post. The
 * requests form a chain: initializeUpload answers a plan, each part is sent and its ETag kept,
 * finalizeUpload hands the ETags back in plan order, and the post names the video by the plan's
 * id. In between, the video's status is polled for a limited time. Refusals are worded by
 * map_linkedin_error, which drops the stored sign-in on a 401; a refused status look is simply
 * tried again.
 */
#include "social/linkedin.hpp"

#include <cctype>
#include <cstring>
#include <system_error>
#include <thread>

#include "account/ai_server.hpp"
#include "command/app.hpp"
#include "lib/text.hpp"
#include "lib/unicode.hpp"
#include "social/connections.hpp"
#include "social/posting.hpp"
#include "social/tokens.hpp"

namespace tovu {
namespace {

// In bytes, both ends allowed: 75 × 1024 = 76,800 and 500 × 1024 × 1024 = 524,288,000, the 75 KB
// and 500 MB named in the message of post_to_linkedin.
constexpr uint64_t kSmallestVideo = 76'800;
constexpr uint64_t kLargestVideo = 524'288'000;
constexpr const char* kFeed = "https://www.linkedin.com/feed/";
constexpr const char* kPlanNotUnderstood = "LinkedIn's answer wasn't one this version understands.";

bool is_alphanumeric(const Utf8Char& c) { return c.valid && is_unicode_alphanumeric(c.code_point); }

// Printable ASCII or tabs, as a header value LinkedIn's ids and ETags come in.
bool is_printable(const std::string& text) {
  for (unsigned char c : text) {
    if (c != '\t' && (c < 32 || c > 126)) return false;
  }
  // An empty text passes too, so the post's id is tested for emptiness separately.
  return true;
}

bool is_mp4_name(const std::filesystem::path& clip) {
  const std::string ext = clip.extension().string();
  // The extension includes its dot, so ".mp4" has four characters and the letters start at index
  // 1. Case is ignored: "clip.MP4" passes, while "clip.m4v" and "clip.mpeg" do not.
  if (ext.size() != 4) return false;
  for (size_t i = 0; i < 3; ++i) {
    if (std::tolower(static_cast<unsigned char>(ext[i + 1])) != "mp4"[i]) return false;
  }
  return true;
}

// The post's id for its page's address: each piece between colons percent-encoded, so the
// id stays one path segment while the colons of a URN read as they are.
std::string post_id_segment(const std::string& id) {
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t colon = id.find(':', start);
    // After the last colon, `colon` is npos and the count comes out larger than what is left,
    // which substr cuts to the rest of the text. "urn:li:share:a/b" becomes "urn:li:share:a%2Fb".
    out += percent_encode(id.substr(start, colon - start));
    if (colon == std::string::npos) return out;
    out += ':';
    start = colon + 1;
  }
}

uint64_t part_length(const LinkedInUploadPart& part) {
  // Both ends are inclusive, so bytes 0 to 999 make 1,000. The unsigned subtraction would wrap for
  // a part upside down, so check_upload_parts has to run first.
  return part.last_byte - part.first_byte + 1;
}

// Each part of the plan is its bytes from first to last, inside the file: a part upside down
// would be sent empty, and one past the end cannot be read.
void check_upload_parts(const std::vector<LinkedInUploadPart>& parts, uint64_t size) {
  for (const auto& part : parts) {
    if (part.first_byte > part.last_byte) throw CommandError(kPlanNotUnderstood);
    // The last byte is an index, so the highest one allowed is size - 1: in a file of 100,000
    // bytes, 99,999 passes and 100,000 fails.
    if (part.last_byte >= size) throw CommandError(kClipUnreadable);
  }
}

HttpRequest linkedin_json(const std::string& path, const std::string& token, const Json& body) {
  HttpRequest request = build_linkedin_request("POST", path, token);
  request.content_type = "application/json";
  request.body = to_compact(body);
  return request;
}

}  // namespace

HttpRequest build_linkedin_request(const std::string& method, const std::string& path,
                                   const std::string& token) {
  HttpRequest request;
  request.method = method;
  // The path is appended as given, query included, so callers encode the variable pieces
  // themselves.
  request.url = platform_api_origin("TOVU_LINKEDIN_API_URL", "https://api.linkedin.com") + path;
  request.headers = {{"authorization", "Bearer " + token},
                     {"linkedin-version", "202609"},
                     {"x-restli-protocol-version", "2.0.0"}};
  request.time_limit = std::chrono::seconds(60);
  return request;
}

std::string encode_urn_colons(const std::string& urn) {
  // Here the colons are encoded as well, unlike in post_id_segment: "urn:li:video:1" becomes
  // "urn%3Ali%3Avideo%3A1".
  return percent_encode(urn);
}

std::string map_linkedin_error(const SignedInAs& as, long status, const std::string& body,
                               const std::string& activity) {
  // Only this status forgets the stored sign-in. A 403 also asks the user to connect again but
  // leaves it in place.
  if (status == 401) {
    forget_refused_sign_in(as, "linkedin");
    return "LinkedIn signed Tovu out. Connect it again in Settings → Posting.";
  }
  if (status == 403) {
    return "LinkedIn didn't let Tovu post as you. Connect it again in Settings → Posting and "
           "allow posting.";
  }
  if (status == 429) return "LinkedIn's limit for today is reached. Try again tomorrow.";
  return "LinkedIn refused " + activity +
         with_server_detail(member_at(json_body(body), {"message"}),
                            " (" + std::to_string(status) + ").");
}

// Puts a backslash before the characters LinkedIn's commentary format reserves, while leaving
// hashtags able to work. "Win (50%) #go_1 #!" becomes "Win \(50%\) #go_1 \#!".
std::string escape_linkedin_commentary(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const Utf8Char c = next_char(text, i);
    const size_t start = i;
    i += c.size;
    if (c.valid && c.code_point == '#') {
      // A hash starts a tag only when a letter or digit follows directly. In "#_x" none does, so
      // the hash is escaped and the underscore after it goes through the ordinary rule, giving
      // "\#\_x".
      if (i < text.size() && is_alphanumeric(next_char(text, i))) {
        out += '#';
        while (i < text.size()) {
          const Utf8Char n = next_char(text, i);
          // Underscores within a tag stay bare, though they are escaped elsewhere: "#a_b" is kept,
          // "a_b" becomes "a\_b". The character that ends the tag is not consumed, so the outer
          // loop still escapes it if needed.
          if (!is_alphanumeric(n) && !(n.valid && n.code_point == '_')) break;
          out.append(text, i, n.size);
          i += n.size;
        }
      } else {
        out += "\\#";
      }
      continue;
    }
    // strchr also matches the terminating zero of its list, so a zero character must be ruled out
    // first. The bound of 128 keeps the cast to char from turning a larger code point into one of
    // the listed characters.
    if (c.valid && c.code_point != 0 && c.code_point < 128 &&
        std::strchr("()*<>@[\\]_{|}~", static_cast<char>(c.code_point))) {
      out += '\\';
    }
    out.append(text, start, c.size);
  }
  return out;
}

PostResult post_to_linkedin(App& app, std::shared_ptr<EventSink> events, const std::string& path,
                            const std::string& text, const std::optional<std::string>& title,
                            const StatusWait& wait) {
  const auto clip = check_post_file(path, app.grants.get());
  const PlatformSignIn sign_in = get_platform_token(app, "linkedin");
  const std::string& token = sign_in.access_token;
  HttpClient client(Redirects::None);
  // The plain size is enough here, since an empty clip falls below kSmallestVideo and gets the
  // size message.
  const uint64_t size = clip.size();
  if (!is_mp4_name(clip.path())) throw CommandError("LinkedIn takes MP4 videos only.");
  if (size < kSmallestVideo || size > kLargestVideo) {
    throw CommandError("LinkedIn takes videos from 75 KB to 500 MB.");
  }
  const std::string unreachable = unreachable_text("linkedin");
  const std::string author = "urn:li:person:" + sign_in.member_id;
  PostingProgress progress(std::move(events), "linkedin");
  progress("uploading", 0);

  HttpResponse started = answer_or_fail(client,
                                        linkedin_json("/rest/videos?action=initializeUpload", token,
                                                      Json{{"initializeUploadRequest",
                                                            {{"owner", author},
                                                             {"fileSizeBytes", size},
                                                             {"uploadCaptions", false},
                                                             {"uploadThumbnail", false}}}}),
                                        unreachable);
  if (!is_success(started.status)) {
    throw CommandError(map_linkedin_error({app, token}, started.status, started.body, "the upload"));
  }
  const auto plan =
      try_read_record<LinkedInUploadPlan>(member_at(json_body(started.body), {"value"}));
  if (!plan) throw CommandError(kPlanNotUnderstood);

  // Every part is checked before anything of the file is read or sent.
  check_upload_parts(plan->upload_instructions, size);
  Json part_ids = Json::array();
  for (const auto& part : plan->upload_instructions) {
    // The part carries no authorization header: its address comes from the plan and need not be on
    // the API's host, so the token stays out of it.
    HttpRequest put;
    put.method = "PUT";
    put.url = part.upload_url;
    put.content_type = "application/octet-stream";
    put.file_body = clip.slice(part.first_byte, part_length(part));
    put.time_limit = std::chrono::seconds(300);
    // The plan's address is LinkedIn's to choose, but only as https (or the loopback test host).
    if (!is_upload_address(put.url)) throw CommandError(unreachable);
    HttpResponse sent = answer_or_fail(client, put, unreachable);
    if (!is_success(sent.status)) {
      throw CommandError(map_linkedin_error({app, token}, sent.status, sent.body, "part of the video"));
    }
    // finalizeUpload names the parts by their ETags, so a part without a usable one can't be
    // finished, even though its bytes were accepted.
    auto etag = sent.header("etag");
    if (!etag || !is_printable(*etag)) {
      throw CommandError("LinkedIn didn't confirm part of the video. Try again.");
    }
    // ETags usually come in double quotes, and the id is sent without them: "abc" in quotes
    // becomes abc. A value that is empty or nothing but quotes has no first character to find and
    // gives an empty id.
    const size_t first = etag->find_first_not_of('"');
    const size_t last = etag->find_last_not_of('"');
    part_ids.push_back(first == std::string::npos ? "" : etag->substr(first, last - first + 1));
    // The upload fills the first 90 percent of the bar. One is added because the last byte is an
    // index: in a clip of 100,000,000 bytes, a part ending at 49,999,999 reports 0.45.
    progress("uploading",
             (static_cast<double>(part.last_byte) + 1) / static_cast<double>(size) * 0.9);
  }

  HttpResponse finalized = answer_or_fail(client,
                                          linkedin_json("/rest/videos?action=finalizeUpload", token,
                                                        Json{{"finalizeUploadRequest",
                                                              {{"video", plan->video},
                                                               {"uploadToken", plan->upload_token},
                                                               {"uploadedPartIds", part_ids}}}}),
                                          unreachable);
  if (!is_success(finalized.status)) {
    throw CommandError(map_linkedin_error({app, token}, finalized.status, finalized.body, "the video"));
  }
  progress("processing", 0.92);

  // LinkedIn takes the post before the video is ready; a video still processing when the wait
  // ends is posted all the same.
  const auto since = std::chrono::steady_clock::now();
  // The time is tested before each look, so a limit of zero skips the polling and goes straight to
  // the post. Leaving the loop by time is no error, unlike in post_to_instagram.
  while (std::chrono::steady_clock::now() - since < wait.limit) {
    HttpResponse looked = answer_or_fail(
        client,
        build_linkedin_request("GET", "/rest/videos/" + encode_urn_colons(plan->video), token),
        unreachable);
    // A refused look is passed over and tried again after the pause, but no answer at all still
    // throws from answer_or_fail.
    if (is_success(looked.status)) {
      const Json body = json_body(looked.body);
      const Json state = member_at(body, {"status"});
      if (state == "AVAILABLE") break;
      if (state == "PROCESSING_FAILED") {
        throw CommandError(with_detail("LinkedIn couldn't use the video",
                                       member_at(body, {"processingFailureReason"})));
      }
    }
    std::this_thread::sleep_for(wait.every);
  }
  progress("posting", 0.97);

  Json media{{"id", plan->video}};
  if (title) {
    const std::string cleaned = trim(*title);
    // A title that is blank once trimmed is left out of the post, and a longer one is cut to 200
    // characters.
    if (!cleaned.empty()) media["title"] = first_chars(cleaned, 200);
  }
  HttpResponse posted =
      answer_or_fail(client,
                     linkedin_json("/rest/posts", token,
                                   Json{{"author", author},
                                        {"commentary", escape_linkedin_commentary(text)},
                                        {"visibility", "PUBLIC"},
                                        {"distribution",
                                         {{"feedDistribution", "MAIN_FEED"},
                                          {"targetEntities", Json::array()},
                                          {"thirdPartyDistributionChannels", Json::array()}}},
                                        {"content", {{"media", media}}},
                                        {"lifecycleState", "PUBLISHED"},
                                        {"isReshareDisabledByAuthor", false}}),
                     unreachable);
  if (!is_success(posted.status)) {
    throw CommandError(map_linkedin_error({app, token}, posted.status, posted.body, "the post"));
  }
  // LinkedIn gives the new post's id in a response header, so the body is not read on success.
  const auto id = posted.header("x-restli-id");
  progress("done", 1);
  // The post is already published here, so a missing or unprintable id is no failure and the
  // feed's address is answered instead. With id "urn:li:share:7" the address ends in
  // update/urn:li:share:7/.
  if (id && !id->empty() && is_printable(*id)) {
    return make_post_result(std::string(kFeed) + "update/" + post_id_segment(*id) + "/",
                            std::nullopt);
  }
  return make_post_result(kFeed, std::nullopt);
}

}  // namespace tovu
