/*
 * Decides by an address's prefix whether Tovu may open or delete a post, and builds the addresses
 * of the platforms' upload pages. Deleting takes the id left after the prefix, checks its form,
 * and sends one DELETE with the platform's stored token. Failures at each step leave as a
 * CommandError carrying the sentence for the user, and a normal return means the browser call
 * reported no failure or the platform answered with a 2xx status.
 */
#include "social/posts.hpp"

#include "social/graph.hpp"
#include "social/linkedin.hpp"

#include <string_view>
#include <utility>

#include "account/ai_server.hpp"
#include "command/command.hpp"
#include "desktop/commands.hpp"
#include "lib/text.hpp"
#include "net/http_client.hpp"
#include "social/connections.hpp"
#include "social/posting.hpp"
#include "social/tokens.hpp"

namespace tovu {
namespace {

constexpr const char* kOnlyOurPosts = "Tovu only opens posts it made.";
constexpr const char* kUnknownPage = "Tovu doesn't know that platform.";
constexpr const char* kDeleteElsewhere = "Delete that post on the platform itself.";

// Used both to recognise a post's address and to strip it down to the URN, so the two steps cannot
// drift apart.
std::string linkedin_post_prefix() { return std::string(kLinkedInWeb) + "/feed/update/"; }
std::string facebook_reel_prefix() { return std::string(kFacebookWeb) + "/reel/"; }

void open_in_browser(App& app, const std::string& url) {
  if (auto failure = browser_open_error(app, url)) throw CommandError(*failure);
}

// The address after its prefix (however often it repeats) and without slashes at the end.
std::string rest_after(std::string_view url, std::string_view prefix) {
  while (url.starts_with(prefix)) url.remove_prefix(prefix.size());
  while (url.ends_with('/')) url.remove_suffix(1);
  return std::string(url);
}

// Empty text fails, so an address without an id never becomes a request on the bare version path.
bool is_ascii_digits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool is_ok(long status) { return status >= 200 && status <= 299; }

void delete_linkedin_post(App& app, const std::string& token, const std::string& urn) {
  // An empty rest fails here too, before any request is built.
  if (!urn.starts_with("urn:li:")) throw CommandError("That isn't a LinkedIn post Tovu made.");
  // Every byte but letters, digits and "-._~" is encoded, so the address's path ends with
  // this one segment whatever the address held ("/", "?", "#", "..").
  const std::string encoded = percent_encode(urn);
  // With redirects off, a 3xx answer is not followed; it fails is_ok below, and the bearer token
  // goes to no second address.
  HttpClient client(Redirects::None);
  HttpRequest request;
  request.method = "DELETE";
  // For example, "urn:li:share:7" ends the address as "urn%3Ali%3Ashare%3A7".
  request.url = platform_api_origin("TOVU_LINKEDIN_API_URL", "https://api.linkedin.com") +
                "/rest/posts/" + encoded;
  request.headers = {{"authorization", "Bearer " + token},
                     {"linkedin-version", "202609"},
                     {"x-restli-protocol-version", "2.0.0"},
                     {"x-restli-method", "DELETE"}};
  request.time_limit = std::chrono::seconds(30);
  auto answer = client.send(request);
  // No answer, for instance after the 30 s limit, does not show whether the post was deleted.
  if (!answer) {
    throw CommandError(
        client.no_answer_text("LinkedIn couldn't be reached. Check the internet connection."));
  }
  if (!is_ok(answer->status)) {
    throw CommandError(map_linkedin_error({app, token}, answer->status, answer->body, "deleting the post"));
  }
}

void delete_facebook_reel(App& app, const std::string& token, const std::string& id) {
  // The id goes into the path unencoded, so this check is what keeps "/", "?" and "&" out of the
  // address.
  if (!is_ascii_digits(id)) throw CommandError("That isn't a Facebook Reel Tovu made.");
  HttpClient client(Redirects::None);
  HttpRequest request;
  request.method = "DELETE";
  // The token travels as a query parameter here, not as a header; encoding keeps any "&" or "=" in
  // it from splitting the query.
  request.url = platform_api_origin("TOVU_GRAPH_API_URL", "https://graph.facebook.com") +
                "/v25.0/" + id + "?" + encode_form_body({{"access_token", token}});
  request.time_limit = std::chrono::seconds(30);
  auto answer = client.send(request);
  if (!answer) {
    throw CommandError(
        client.no_answer_text("Facebook couldn't be reached. Check the internet connection."));
  }
  if (!is_ok(answer->status)) {
    throw CommandError(map_meta_error({app, token}, "facebook", "deleting the Reel", *answer));
  }
}

}  // namespace

void open_post(App& app, const std::string& url) {
  // Each prefix ends in "/", so a longer host name that merely begins like a platform's does not
  // match. X and TikTok addresses match none and are refused.
  const std::string prefixes[] = {std::string(kLinkedInWeb) + "/feed/",
                                  std::string(kYouTubeWeb) + "/shorts/",
                                  std::string(kInstagramWeb) + "/", facebook_reel_prefix()};
  for (const auto& prefix : prefixes) {
    if (url.starts_with(prefix)) return open_in_browser(app, url);
  }
  throw CommandError(kOnlyOurPosts);
}

void open_upload_page(App& app, const std::string& platform,
                      const std::optional<std::string>& text) {
  struct Page {
    const char* key;
    std::string address;
    // Null when the page takes no text. LinkedIn's address already has a query, so its text joins
    // with "&"; X's starts one with "?".
    const char* text_key;  // where the page takes a text, how it is appended
  };
  const Page pages[] = {
      {"x", std::string(kXWeb) + "/intent/post", "?text="},
      {"linkedin", std::string(kLinkedInWeb) + "/feed/?shareActive=true", "&text="},
      {"facebook", std::string(kFacebookWeb) + "/reels/create", nullptr},
      {"shorts", std::string(kYouTubeWeb) + "/upload", nullptr},
      {"tiktok", std::string(kTikTokWeb) + "/tiktokstudio/upload", nullptr},
      {"reels", std::string(kInstagramWeb) + "/", nullptr},
  };
  for (const auto& page : pages) {
    if (platform != page.key) continue;
    std::string address = page.address;
    if (page.text_key && text && !is_blank(*text)) {
      address += page.text_key + percent_encode(trim(*text));
    }
    return open_in_browser(app, address);
  }
  throw CommandError(kUnknownPage);
}

void delete_post(App& app, const std::string& url) {
  const bool linkedin = url.starts_with(linkedin_post_prefix());
  // Checked before the token is fetched, so an address Tovu cannot delete is refused without
  // needing a sign-in. Past this line, not LinkedIn means Facebook.
  if (!linkedin && !url.starts_with(facebook_reel_prefix())) throw CommandError(kDeleteElsewhere);
  const std::string token = get_platform_token(app, linkedin ? "linkedin" : "facebook").access_token;
  if (linkedin) {
    delete_linkedin_post(app, token, rest_after(url, linkedin_post_prefix()));
  } else {
    delete_facebook_reel(app, token, rest_after(url, facebook_reel_prefix()));
  }
}

}  // namespace tovu
