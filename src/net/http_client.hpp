#pragma once
// The app's HTTP client, on libcurl: https only (plain http only to a loopback address, where
// tests run their stand-ins for outside servers), a time limit for each whole request, and
// one of two redirect modes. One client per command; a client is not shared between threads.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovu {

enum class Redirects {
  None,    // a 3xx answer reaches the caller unchanged
  Follow,  // up to 10 redirects, each to an address the client may reach
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  // Extra request headers by name and value. Credentials among them (x-api-key,
  // authorization, cookie) are dropped when a redirect leads to another origin.
  std::vector<std::pair<std::string, std::string>> headers;
  // The body and its content type; none sends no body.
  std::optional<std::string> body;
  std::string content_type;
  // For the whole request, redirects included.
  std::chrono::milliseconds time_limit{30000};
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

 private:
  std::optional<HttpResponse> send_once(const HttpRequest& request, std::chrono::milliseconds limit,
                                        std::string* redirect_to);
  Redirects redirects_;
  void* handle_ = nullptr;  // CURL*
  std::string failure_;
};

// Whether the client may send to this address: https with a host, or http to 127.0.0.0/8,
// localhost or [::1].
bool may_reach(const std::string& url);
// "scheme://host[:port]" of an absolute address in lower case, or empty.
std::string origin_of(const std::string& url);

// Every byte but A-Z, a-z, 0-9, "-", ".", "_" and "~" as "%" and two upper-case hexadecimal
// digits, for form fields and query values.
std::string percent_encode(std::string_view text);

}  // namespace tovu
