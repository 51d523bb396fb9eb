#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: the stand-in for the maker's server. Each
// request is answered by the test's handler (one connection at a time, each closed after its
// answer) and recorded. Everything it does is bounded in time; it stops when destroyed.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tovu::testing {

struct MockRequest {
  std::string method;
  std::string target;                                        // path and query
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  std::optional<std::string> header(const std::string& name) const;
  std::string path() const { return target.substr(0, target.find('?')); }
};

struct MockResponse {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // Waits this long before answering (never past the server's end).
  std::chrono::milliseconds delay{0};
  // Closes the connection without answering.
  bool hang_up = false;
};

class MockServer {
 public:
  using Handler = std::function<MockResponse(const MockRequest&)>;
  explicit MockServer(Handler handler);
  ~MockServer();
  MockServer(const MockServer&) = delete;
  MockServer& operator=(const MockServer&) = delete;

  // "http://127.0.0.1:<port>"
  std::string origin() const;
  std::vector<MockRequest> requests() const;
  // The requests to a path, in order.
  std::vector<MockRequest> requests_to(const std::string& path) const;

 private:
  void serve();
  void answer(int fd);
  Handler handler_;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<MockRequest> requests_;
  std::thread thread_;
};

// A JSON answer.
MockResponse json_answer(int status, const std::string& body);

// An origin where nothing listens: connections are refused at once.
std::string closed_origin();

// A plain GET over a fresh connection, as a browser would send it; the whole answer, or
// empty when none came within 10 s.
std::string raw_get(uint16_t port, const std::string& target);

}  // namespace tovu::testing
