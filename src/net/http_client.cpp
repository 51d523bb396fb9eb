/*
 * Sends HTTP requests through libcurl and follows redirects by hand, with helpers for addresses
 * and for text that servers send back. send() sets one deadline, then runs send_once() for each
 * hop with the time left; send_once() checks the address, sets up the client's one curl handle and
 * lets callbacks fill the answer or feed a file body. A redirect's address goes back to send(),
 * which decides whether to go there, and with what method and headers. The failure text and flags
 * describe the latest send() and are cleared when the next begins.
 */
#include "net/http_client.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <limits>
#include <mutex>

#include "lib/text.hpp"

namespace tovu {
namespace {

constexpr int kMaxRedirects = 10;
constexpr const char* kUserAgent = "Tovu/" TOVU_VERSION;

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The bytes go through unsigned char because std::tolower is undefined for negative values, which
// a plain char above 0x7F can be.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

struct UrlParts {
  std::string scheme;
  std::string host;  // without brackets
  std::string port;  // empty for the scheme's own
};

std::optional<UrlParts> parse_url(const std::string& url) {
  CURLU* handle = curl_url();
  if (!handle) return std::nullopt;
  std::optional<UrlParts> parts;
  if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
      parts = UrlParts{lower(scheme), lower(host), ""};
      if (curl_url_get(handle, CURLUPART_PORT, &port, 0) == CURLUE_OK) parts->port = port;
      std::string& h = parts->host;
      if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(handle);
  return parts;
}

bool is_loopback_host(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

bool is_credential_header(const std::string& name) {
  std::string n = lower(name);
  return n == "x-api-key" || n == "authorization" || n == "cookie";
}

// The answer's body, read up to its limit; a byte more ends the transfer.
struct BodyReader {
  std::string* body;
  uint64_t limit;
  bool too_large = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* reader = static_cast<BodyReader*>(user);
  const size_t length = size * count;
  // Subtracting cannot wrap, since the body never grows past the limit, while adding the lengths
  // could. With a limit of 10 and 8 bytes held, a piece of 3 is more than the 2 left and is
  // refused whole.
  if (length > reader->limit - reader->body->size()) {
    reader->too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  reader->body->append(data, length);
  return length;
}

// curl calls this for each header line, the status line and the closing blank line included; the
// blank one has no colon and is passed over. "Content-Type: text/html\r\n" is kept as
// "content-type" and "text/html". Returning anything but the full size would make curl fail the
// transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* headers = static_cast<std::vector<std::pair<std::string, std::string>>*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.rfind("HTTP/", 0) == 0) {
    headers->clear();  // a new answer begins (after an interim 1xx)
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    headers->emplace_back(lower(std::string(line.substr(0, colon))), std::string(value));
  }
  return size * count;
}

// Feeds a file body to curl piece by piece; a short read aborts the request.
struct FileReader {
  const FileBody* body;
  uint64_t sent = 0;
  bool failed = false;
};

// pread takes its own offset, so the descriptor's file position is neither used nor moved. A read
// of fewer bytes than wanted is fine, as the next call goes on from `sent`; a read of none while
// bytes are still owed means the file is shorter than the length already announced, so the request
// is aborted.
size_t on_read(char* buffer, size_t size, size_t count, void* user) {
  auto* reader = static_cast<FileReader*>(user);
  const uint64_t left = reader->body->length - reader->sent;
  if (left == 0) return 0;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(left, size * count));
  ssize_t got;
  do {
    got = pread(reader->body->fd, buffer, want,
                static_cast<off_t>(reader->body->offset + reader->sent));
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    reader->failed = true;
    return CURL_READFUNC_ABORT;
  }
  reader->sent += static_cast<uint64_t>(got);
  return static_cast<size_t>(got);
}

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  std::string wanted = lower(std::string(name));
  for (const auto& [key, value] : headers) {
    if (key == wanted) return value;
  }
  return std::nullopt;
}

bool may_reach(const std::string& url) {
  auto parts = parse_url(url);
  if (!parts || parts->host.empty()) return false;
  if (parts->scheme == "https") return true;
  return parts->scheme == "http" && is_loopback_host(parts->host);
}

std::string origin_of(const std::string& url) {
  auto parts = parse_url(url);
  if (!parts) return "";
  std::string host =
      parts->host.find(':') != std::string::npos ? "[" + parts->host + "]" : parts->host;
  return parts->scheme + "://" + host + (parts->port.empty() ? "" : ":" + parts->port);
}

std::string server_text(std::string_view text, size_t most_chars) {
  std::string line;
  size_t chars = 0;
  bool space = false;
  for (size_t i = 0; i < text.size();) {
    Utf8Char c = next_char(text, i);
    i += c.size;
    // A direction override would make the sentence around it read otherwise.
    if (is_bidi_control(c.code_point)) continue;
    if (is_white_space(c.code_point) || is_control(c.code_point)) {
      // A space is only noted here and written before the next kept character, so runs shrink to
      // one and the ends lose theirs: "  a\n\n b " becomes "a b".
      space = !line.empty();
      continue;
    }
    if (space) {
      line += ' ';
      ++chars;
      space = false;
    }
    append_utf8(line, c.code_point);
    ++chars;
  }
  if (chars <= most_chars) return line;
  // Cut to leave room for the ellipsis, back to the last space when it is not far off.
  std::string cut = first_chars(line, most_chars > 0 ? most_chars - 1 : 0);
  // With at most 10 characters, "hello wonderful" is first cut to "hello won"; its space at 5 lies
  // past half of 9, so the result is "hello…". A space in the first half is ignored, as cutting
  // there would lose too much.
  if (size_t space_at = cut.rfind(' ');
      space_at != std::string::npos && space_at > cut.size() / 2) {
    cut.resize(space_at);
  }
  while (!cut.empty() && (cut.back() == ' ' || cut.back() == '.' || cut.back() == ',')) {
    cut.pop_back();
  }
  return cut + "\u2026";
}

std::string server_name(std::string_view text) {
  return server_text(text, kServerNameChars);
}

std::string percent_encode(std::string_view text) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    // isalnum follows the locale and may accept bytes above 0x7F, hence the second test. "é" is
    // the bytes C3 A9 and becomes "%C3%A9"; a space becomes "%20", not "+".
    if (std::isalnum(c) && c < 0x80) {
      out += static_cast<char>(c);
    } else if (c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  return out;
}

// A handle that could not be made stays null; the constructor reports nothing, and each send()
// then fails with a text in last_failure().
HttpClient::HttpClient(Redirects redirects) : redirects_(redirects) {
  global_init();
  handle_ = curl_easy_init();
}

HttpClient::~HttpClient() {
  if (handle_) curl_easy_cleanup(static_cast<CURL*>(handle_));
}

std::optional<HttpResponse> HttpClient::send(const HttpRequest& request) {
  failure_.clear();
  body_unreadable_ = false;
  answer_too_large_ = false;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + request.time_limit;
  // A copy, because redirects rewrite the address, method, body and headers.
  HttpRequest hop = request;
  for (int redirects = 0;; ++redirects) {
    // Rounded down to whole milliseconds, so less than one left counts as the limit reached. All
    // hops share the one deadline.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      failure_ = "time limit reached";
      return std::nullopt;
    }
    std::string next;
    auto response = send_once(hop, left, redirects_ == Redirects::None ? nullptr : &next);
    // `next` stays empty when redirects are not followed, when the status is no redirect, and when
    // a 3xx names no address, such as a 304; the answer then goes to the caller.
    if (!response || next.empty()) return response;
    if (redirects_ == Redirects::SameOrigin && origin_of(next) != origin_of(hop.url)) {
      return response;
    }
    // `redirects` counts those already followed, so ten are followed and an eleventh fails the
    // request.
    if (redirects == kMaxRedirects) {
      failure_ = "too many redirects";
      return std::nullopt;
    }
    // 303, and 301 or 302 after a POST, go on as GET without the body; 307 and 308 repeat
    // the request as it was.
    long status = response->status;
    if (status == 303 || ((status == 301 || status == 302) && hop.method == "POST")) {
      if (hop.method != "HEAD") hop.method = "GET";
      hop.body.reset();
      hop.file_body.reset();
      hop.content_type.clear();
    }
    // Must run before hop.url changes, as it compares the old origin with the new. The headers are
    // gone for the remaining hops too, even if a later one leads back to the first origin. The
    // body is not touched here.
    if (origin_of(next) != origin_of(hop.url)) {
      std::erase_if(hop.headers, [](const auto& h) { return is_credential_header(h.first); });
    }
    hop.url = next;
  }
}

std::optional<HttpResponse> HttpClient::send_once(const HttpRequest& request,
                                                  std::chrono::milliseconds limit,
                                                  std::string* redirect_to) {
  auto* curl = static_cast<CURL*>(handle_);
  if (!curl) {
    failure_ = "the HTTP library could not start";
    return std::nullopt;
  }
  if (!may_reach(request.url)) {
    failure_ = "not an address Tovu may reach";
    return std::nullopt;
  }
  // Clears the options of the previous request, among them pointers to locals of a send_once()
  // that has returned.
  curl_easy_reset(curl);
  HttpResponse response;
  char error[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // send() follows redirects itself, so that each new address passes may_reach() and credentials
  // can be dropped on the way.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // At least 1, because curl takes 0 as no time limit.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(std::max<int64_t>(1, limit.count())));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  // A loopback address means this machine, so a proxy set in the environment must not be asked for
  // it.
  if (auto parts = parse_url(request.url); parts && is_loopback_host(parts->host)) {
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  }
  BodyReader body_reader{&response.body, request.answer_limit};
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body_reader);
  // A stated length past the limit ends the request before any of the body is read.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(std::min<uint64_t>(
                       request.answer_limit, std::numeric_limits<curl_off_t>::max())));
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response.headers);

  // Made anew for each hop, so a 307 or 308 sends the file again from its first byte.
  FileReader reader{request.file_body ? &*request.file_body : nullptr};
  if (request.file_body) {
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE,
                     static_cast<curl_off_t>(request.file_body->length));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, on_read);
    curl_easy_setopt(curl, CURLOPT_READDATA, &reader);
    // An upload is a PUT to curl unless another method name is set.
    if (request.method != "PUT") {
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
  } else if (request.method == "GET") {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  // curl keeps only a pointer to these bytes, so `body` has to live until curl_easy_perform
  // returns.
  const std::string& body = request.body ? *request.body : std::string();
  // A POST without a body still gets a size of 0 and an empty buffer; otherwise curl would try to
  // read a body through its read callback.
  if (!request.file_body && (request.body || request.method == "POST")) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  }

  curl_slist* headers = nullptr;
  std::vector<std::string> lines;
  // curl would otherwise wait for "100 Continue" before a larger body, and add its own
  // content type to a body.
  lines.push_back("Expect:");
  lines.push_back(request.content_type.empty() ? "Content-Type:"
                                               : "Content-Type: " + request.content_type);
  for (const auto& [name, value] : request.headers) lines.push_back(name + ": " + value);
  // curl_slist_append copies the line, but the list itself must last until the transfer is over.
  for (const auto& line : lines) headers = curl_slist_append(headers, line.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

  CURLcode result = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  // The handle outlives this call and `error` does not, so curl must not keep the buffer.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  // Asked before `result`, which would only say that a callback aborted the transfer.
  if (reader.failed) {
    failure_ = "the file body could not be read";
    body_unreadable_ = true;
    return std::nullopt;
  }
  // curl's own code covers a stated length over the limit; `too_large` covers an answer that
  // passes it while being read.
  if (body_reader.too_large || result == CURLE_FILESIZE_EXCEEDED) {
    failure_ = "the answer was larger than " + std::to_string(request.answer_limit) + " bytes";
    answer_too_large_ = true;
    return std::nullopt;
  }
  if (result != CURLE_OK) {
    failure_ = error[0] ? error : curl_easy_strerror(result);
    return std::nullopt;
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  if (redirect_to && response.status >= 300 && response.status < 400) {
    // The address is absolute, already resolved by curl against the request's own, and its memory
    // belongs to the handle, so it is copied and not freed.
    char* next = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &next) == CURLE_OK && next) {
      *redirect_to = next;
    }
  }
  return response;
}

}  // namespace tovu
