/*
 * Serves HTTP over a loopback socket from one background thread, and adds raw-socket helpers for
 * the client side. The constructor binds and listens before it starts the thread, which then
 * polls, accepts a connection and answers it in full before taking the next. Each complete request
 * is parsed, stored under the mutex and then passed to the handler, which therefore runs on the
 * server thread and not on the test's. The atomic stop flag is how the destructor ends the loop.
 */
#include "support/mock_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace tovu::testing {
namespace {

// Applies to each recv, not to a whole exchange. Without it a client that connects and stays
// silent would hold the server thread, and the destructor's join with it.
constexpr auto kReceiveLimit = std::chrono::seconds(10);

std::string lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

void set_receive_limit(int fd) {
  timeval limit{static_cast<time_t>(kReceiveLimit.count()), 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

void send_all(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a peer that has
    // already closed into an error return; otherwise SIGPIPE could kill the test process.
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    default:
      return "Status";
  }
}

int bound_socket(uint16_t& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The port in the zeroed address is 0, so the kernel picks a free one at bind, and getsockname
  // reads back which.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("the mock server could not bind");
  }
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

std::optional<std::string> MockRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (key == lower(name)) return value;
  }
  return std::nullopt;
}

MockServer::MockServer(Handler handler) : handler_(std::move(handler)) {
  // Sets port_ as well, so origin() is valid once the constructor returns. Clients that connect
  // before the thread first polls wait in the listen queue.
  listen_fd_ = bound_socket(port_);
  ::listen(listen_fd_, 64);
  thread_ = std::thread([this] { serve(); });
}

MockServer::~MockServer() {
  stop_ = true;
  // Join before closing: the thread uses listen_fd_ until serve() returns, and a closed
  // descriptor's number could be reused meanwhile.
  thread_.join();
  ::close(listen_fd_);
}

std::string MockServer::origin() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<MockRequest> MockServer::requests() const {
  // The copy is made under the lock, so callers can walk it while the server thread appends.
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<MockRequest> MockServer::requests_to(const std::string& path) const {
  std::vector<MockRequest> out;
  for (auto& r : requests()) {
    if (r.path() == path) out.push_back(r);
  }
  return out;
}

void MockServer::serve() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The 20 ms timeout brings an idle loop back to check stop_.
    if (::poll(&p, 1, 20) <= 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    set_receive_limit(fd);
    answer(fd);
    ::close(fd);
  }
}

void MockServer::answer(int fd) {
  std::string data;
  char buffer[4096];
  size_t head_end;
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    data.append(buffer, static_cast<size_t>(n));
  }
  MockRequest request;
  std::string head = data.substr(0, head_end);
  size_t line_end = head.find("\r\n");
  std::string first = head.substr(0, line_end);
  size_t space = first.find(' ');
  request.method = first.substr(0, space);
  // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so this takes 6 characters from 4:
  // "/a?b=1".
  request.target = first.substr(space + 1, first.rfind(' ') - space - 1);
  size_t length = 0;
  // `at` stands on the CRLF before each header line, hence the + 2. A request without headers has
  // no CRLF in its head, and the loop is skipped.
  for (size_t at = line_end; at != std::string::npos && at < head.size();) {
    size_t next = head.find("\r\n", at + 2);
    std::string line =
        head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
    // Advance before the `continue` below, or a line without a colon would repeat forever.
    at = next;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    request.headers.emplace_back(lower(line.substr(0, colon)), value);
    if (lower(line.substr(0, colon)) == "content-length") length = std::stoul(value);
  }
  // The reads above may have taken part of the body along with the head; only the rest is still to
  // be received.
  request.body = data.substr(head_end + 4);
  while (request.body.size() < length) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.body.append(buffer, static_cast<size_t>(n));
  }
  {
    // Recorded before the handler runs, so a client that has its answer finds its request in
    // requests(). The lock ends with this block, which lets the handler call requests() itself.
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  MockResponse response = handler_(request);
  auto until = std::chrono::steady_clock::now() + response.delay;
  // Sleeps in short slices so that a long delay ends soon after stop_ is set.
  while (!stop_ && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (response.hang_up) return;
  std::string text = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) +
                     "\r\nContent-Length: " + std::to_string(response.body.size()) +
                     "\r\nConnection: close\r\n";
  for (const auto& [name, value] : response.headers) text += name + ": " + value + "\r\n";
  send_all(fd, text + "\r\n" + response.body);
}

MockResponse json_answer(int status, const std::string& body) {
  return MockResponse{status, body, {{"Content-Type", "application/json"}}, {}, false};
}

std::string closed_origin() {
  uint16_t port = 0;
  int fd = bound_socket(port);  // bound but never listening: connections are refused
  ::close(fd);
  return "http://127.0.0.1:" + std::to_string(port);
}

std::string raw_get(uint16_t port, const std::string& target) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    set_receive_limit(fd);
    send_all(fd, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    char buffer[4096];
    ssize_t n;
    // Reads until the peer closes, which the mock server does after each answer.
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
      answer.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return answer;
}

}  // namespace tovu::testing
