#pragma once
// The one way to the maker's AI server and web site: their origins, the two kinds of client,
// the JSON request that carries the AI pass, and the small pieces every browser sign-in needs.
// The pass travels only in the header x-api-key, never in an address or a body.
#include <chrono>
#include <optional>
#include <string>

#include "desktop/commands.hpp"
#include "lib/json.hpp"
#include "net/http_client.hpp"

namespace tovu {

struct App;

inline constexpr const char* kServerUnreachable =
    "Tovu's server couldn't be reached. Check the internet connection.";
inline constexpr const char* kDidntGoThrough = "That didn't go through. Try again.";
inline constexpr const char* kNoRandomCode = "This computer couldn't make a random code.";

// The AI server's origin (ai_server_base_url) without trailing "/"; paths are appended to it.
std::string ai_origin();
// The web site's origin: TOVU_WEB_SITE_URL when set; else the maker's web site when the AI
// server is the maker's own; else the AI origin, so that both follow a moved server.
std::string web_site_base();

// The client for calls that carry the pass: it follows no redirect.
HttpClient build_http_client();
// The default client follows up to 10 redirects.
HttpClient default_http_client();
// The client for sign-in calls, which carry a secret or keep what comes back: it follows up to
// 10 redirects within the origin it was sent to, and hands a redirect elsewhere back unchanged.
HttpClient sign_in_http_client();

// The body of an answer as JSON; null when it is empty or not JSON.
Json json_body(const std::string& body);
// The text member "error" of an object as one short line (server_text), if it has one that
// is not blank.
std::optional<std::string> error_text(const Json& body);

// POSTs the JSON body to the AI origin followed by `path`, with the pass in x-api-key and a
// 30 s limit, through a client that follows no redirect. Answers the body of a 2xx answer
// (null when not JSON); throws CommandError with the server's "error" text, or
// kDidntGoThrough, for any other status, and kServerUnreachable when no answer came.
Json post_to_ai_server(const std::string& path, const std::string& pass, const Json& body);

// 64 lower-case hexadecimal digits from 32 random bytes; throws CommandError (kNoRandomCode).
std::string make_random_hex();

}  // namespace tovu
