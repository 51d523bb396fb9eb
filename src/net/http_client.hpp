#pragma once
// The app's HTTP client, on libcurl: https only (plain http only to a loopback address, where
// tests run their stand-ins for outside servers), a time limit for each whole request, a limit
// on the size of each answer, and one of three redirect modes. One client per command; a client
// is not shared between threads.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovu {

enum class Redirects {
  None,  // a 3xx answer reaches the caller unchanged
  // Up to 10 redirects within the request's origin; one to another origin reaches the caller
  // unchanged. For calls that carry a secret in their body or keep what comes back.
  SameOrigin,
  Follow,  // up to 10 redirects, each to an address the client may reach
};

// How much of an answer's body is read: a JSON answer or a small page. A package or another
// large download names its own limit.
inline constexpr uint64_t kJsonAnswerLimit = 4 * 1024 * 1024;

// Said when an answer was larger than its limit.
inline constexpr const char* kAnswerTooLarge =
    "The server's answer was far larger than expected, so Tovu set it aside. Try again later.";

// A body read from an open file while it is sent, so an upload never sits in memory whole.
struct FileBody {
  int fd = -1;  // open for reading; the caller keeps it open until the request ends
  uint64_t offset = 0;
  uint64_t length = 0;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  // Extra request headers by name and value. Credentials among them (x-api-key,
  // authorization, cookie) are dropped when a redirect leads to another origin.
  std::vector<std::pair<std::string, std::string>> headers;
  // The body and its content type; none sends no body.
  std::optional<std::string> body;
  // Or a body streamed from a file (then `body` is ignored).
  std::optional<FileBody> file_body;
  std::string content_type;
  // For the whole request, redirects included.
  std::chrono::milliseconds time_limit{30000};
  // The most bytes of body an answer may have; a longer one is no answer (answer_too_large).
  uint64_t answer_limit = kJsonAnswerLimit;
};

struct HttpResponse {
  long status = 0;
  std::string body;
  // The last answer's headers, names in lower case, in the order received.
  std::vector<std::pair<std::string, std::string>> headers;
  // The first header of that name (lower case), or none.
  std::optional<std::string> header(std::string_view name) const;
};

class HttpClient {
 public:
  explicit HttpClient(Redirects redirects = Redirects::Follow);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The answer, or none when no answer came: an address the client may not reach, no
  // connection, a TLS failure, the time limit, too many redirects, any transport error. Why
  // none came is in last_failure(), for diagnostics only: it is never shown to the user.
  std::optional<HttpResponse> send(const HttpRequest& request);
  const std::string& last_failure() const { return failure_; }
  // Whether the last request got no answer because its file body could not be read whole.
  bool body_unreadable() const { return body_unreadable_; }
  // Whether the last request's answer was set aside for being larger than its limit.
  bool answer_too_large() const { return answer_too_large_; }
  // What to tell the user when the last request got no answer: kAnswerTooLarge when the answer
  // was too large, else `unreachable`.
  std::string no_answer_text(std::string_view unreachable) const {
    return std::string(answer_too_large_ ? kAnswerTooLarge : unreachable);
  }

 private:
  std::optional<HttpResponse> send_once(const HttpRequest& request, std::chrono::milliseconds limit,
                                        std::string* redirect_to);
  Redirects redirects_;
  void* handle_ = nullptr;  // CURL*
  std::string failure_;
  bool body_unreadable_ = false;
  bool answer_too_large_ = false;
};

// Whether the client may send to this address: https with a host, or http to 127.0.0.0/8,
// localhost or [::1].
bool may_reach(const std::string& url);
// "scheme://host[:port]" of an absolute address in lower case, or empty.
std::string origin_of(const std::string& url);

// A server's own words (an error message in its answer) as one line of at most `most_chars`
// characters: runs of white space and control characters become one space, bidirectional
// controls are dropped, ill-formed UTF-8 becomes U+FFFD, and a longer text is cut at a word
// where it can be, ending in "…".
inline constexpr size_t kServerTextChars = 160;
std::string server_text(std::string_view text, size_t most_chars = kServerTextChars);
// A name a server hands back (an account's, a plan's), cleaned the same way to at most
// kServerNameChars characters before it is shown or kept.
inline constexpr size_t kServerNameChars = 200;
std::string server_name(std::string_view text);

// Every byte but A-Z, a-z, 0-9, "-", ".", "_" and "~" as "%" and two upper-case hexadecimal
// digits, for form fields and query values.
std::string percent_encode(std::string_view text);

}  // namespace tovu
