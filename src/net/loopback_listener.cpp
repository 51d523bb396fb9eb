#include "net/loopback_listener.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "lib/files.hpp"
#include "lib/text.hpp"
#include "lib/unique_fd.hpp"

namespace tovu {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kRefusalBody = "This isn't a sign-in Tovu on this computer is waiting for.";
// Connections served side by side; past that the oldest is refused to make room.
constexpr size_t kMaxConnections = 64;
// The listener's backlog, and how many connections one turn accepts at most.
constexpr int kBacklog = 128;
constexpr size_t kMostAcceptedPerTurn = kBacklog;
constexpr int kIdleTurnMs = 100;
// How long the kernel may take to answer a question about one socket.
constexpr int kSocketQueryLimitMs = 1000;

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

struct Connection {
  int fd = -1;
  std::string head;
  Clock::time_point deadline;
};

// The fields of one line of a /proc/net/tcp table, split at white space.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  while (true) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) return fields;
    size_t end = line.find_first_of(" \t", at);
    fields.push_back(line.substr(at, end == std::string_view::npos ? end : end - at));
    if (end == std::string_view::npos) return fields;
    at = end;
  }
}

// The whole text as a number in `base`; none for anything else, or a number too large.
std::optional<uint32_t> whole_number(std::string_view digits, int base) {
  uint32_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return value;
}

// An IPv4 end: its address as it is on the wire, its port as a number.
struct TcpEnd {
  uint32_t address = 0;
  uint32_t port = 0;
  auto operator<=>(const TcpEnd&) const = default;
};

TcpEnd end_of(const sockaddr_in& end) {
  return {end.sin_addr.s_addr, ntohs(end.sin_port)};
}

// The end a table's "ADDRESS:PORT" names; none for anything but an IPv4 address. The kernel
// writes each 32-bit word of the address as a number in this machine's byte order and the
// port in the usual order; the address of an IPv6 table is four such words, where an IPv4
// address stands mapped.
std::optional<TcpEnd> end_in_table(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto port = whole_number(text.substr(colon + 1), 16);
  if (!port) return std::nullopt;
  std::string_view address = text.substr(0, colon);
  if (address.size() == 8) {
    auto word = whole_number(address, 16);
    if (!word) return std::nullopt;
    return TcpEnd{*word, *port};
  }
  if (address.size() != 32) return std::nullopt;
  static const auto kMappedWords = [] {
    in6_addr mapped{};
    mapped.s6_addr[10] = 0xff;
    mapped.s6_addr[11] = 0xff;
    std::array<uint32_t, 3> words{};
    std::memcpy(words.data(), mapped.s6_addr, sizeof words);
    return words;
  }();
  for (size_t i = 0; i < 3; ++i) {
    auto word = whole_number(address.substr(i * 8, 8), 16);
    if (!word || *word != kMappedWords[i]) return std::nullopt;
  }
  auto word = whole_number(address.substr(24, 8), 16);
  if (!word) return std::nullopt;
  return TcpEnd{*word, *port};
}

// A connection as a table lists the socket of one of its ends: that end, then the other.
using TcpPair = std::pair<TcpEnd, TcpEnd>;

// Tells, from one table, the owners of the sockets `wanted` names (each with the place of
// its answer in `owners`), once each: the first line of such a socket decides for that table,
// and gives no owner when its inode is 0 (no open socket stands behind it) or a field cannot
// be read. An owner already told is kept.
void owners_in_table(std::string_view table, const std::map<TcpPair, size_t>& wanted,
                     std::vector<std::optional<uid_t>>& owners) {
  std::vector<bool> decided(owners.size(), false);
  size_t left = wanted.size();
  while (!table.empty() && left > 0) {
    size_t end = table.find('\n');
    std::string_view line = table.substr(0, end);
    table.remove_prefix(end == std::string_view::npos ? table.size() : end + 1);
    // "sl local rem st tx:rx tr:when retrnsmt uid timeout inode ..."
    auto fields = fields_of(line);
    if (fields.size() < 10) continue;
    auto from = end_in_table(fields[1]);
    auto to = from ? end_in_table(fields[2]) : std::nullopt;
    if (!to) continue;
    auto found = wanted.find({*from, *to});
    if (found == wanted.end() || decided[found->second]) continue;
    decided[found->second] = true;
    --left;
    auto owner = whole_number(fields[7], 10);
    auto inode = whole_number(fields[9], 10);
    auto& told = owners[found->second];
    if (!told && owner && inode && *inode != 0) told = static_cast<uid_t>(*owner);
  }
}

// What the kernel's socket diagnostics tell of the TCP socket whose own end is `from` and
// whose other end is `to`: `found` when it has such a socket, whose owner is told only when an
// open file stands behind it (an orphan or a socket in time-wait has none, and the kernel
// gives it root or whoever made it). Any failure reads as not found.
struct SocketQuery {
  bool found = false;
  std::optional<uid_t> owner;
};

SocketQuery ask_kernel(int family, const sockaddr_in& from, const sockaddr_in& to) {
  UniqueFd fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!fd) return {};
  timeval limit{kSocketQueryLimitMs / 1000, kSocketQueryLimitMs % 1000 * 1000};
  if (::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) return {};

  struct {
    nlmsghdr header;
    inet_diag_req_v2 body;
  } request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.header.nlmsg_seq = 1;
  request.body.sdiag_family = static_cast<uint8_t>(family);
  request.body.sdiag_protocol = IPPROTO_TCP;
  request.body.idiag_states = ~0u;
  request.body.id.idiag_sport = from.sin_port;
  request.body.id.idiag_dport = to.sin_port;
  // An IPv6 socket talking to an IPv4 address has both ends as IPv4 addresses mapped.
  const size_t word = family == AF_INET6 ? 3 : 0;
  if (family == AF_INET6) {
    request.body.id.idiag_src[2] = request.body.id.idiag_dst[2] = htonl(0xffff);
  }
  request.body.id.idiag_src[word] = from.sin_addr.s_addr;
  request.body.id.idiag_dst[word] = to.sin_addr.s_addr;
  request.body.id.idiag_cookie[0] = request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd.get(), &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) != static_cast<ssize_t>(sizeof request)) {
    return {};
  }

  alignas(nlmsghdr) char buffer[8192];
  sockaddr_nl sender{};
  socklen_t sender_size = sizeof sender;
  ssize_t n = ::recvfrom(fd.get(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender),
                         &sender_size);
  if (n <= 0 || sender.nl_pid != 0) return {};
  int left = static_cast<int>(n);
  for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, left);
       message = NLMSG_NEXT(message, left)) {
    if (message->nlmsg_seq != 1 || message->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
        message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
      continue;  // an error (no such socket) or nothing of ours
    }
    const auto* entry = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
    // A listening socket on the asked-for end would answer too: it has no other end.
    if (entry->id.idiag_sport != from.sin_port || entry->id.idiag_dport != to.sin_port) continue;
    if (entry->idiag_inode == 0) return {true, std::nullopt};
    return {true, static_cast<uid_t>(entry->idiag_uid)};
  }
  return {};
}

// Sends what it can without waiting; a browser reads a short answer at once.
void send_answer(int fd, const std::string& answer) {
  size_t done = 0;
  while (done < answer.size()) {
    ssize_t n = ::send(fd, answer.data() + done, answer.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

struct LoopbackListener::Shared {
  int listen_fd = -1;
  int stop_fd = -1;
  uint16_t port = 0;
  std::string state;
  std::string redirect;
  OwnerLookup lookup;
  mutable std::mutex mutex;
  std::optional<std::string> release;
  std::thread thread;

  ~Shared() {
    if (listen_fd >= 0) ::close(listen_fd);
    if (stop_fd >= 0) ::close(stop_fd);
  }

  // Answers the connection and closes it. A good return leaves its release in the slot
  // before the browser is answered, so whoever sees the answer finds the release kept.
  void finish(Connection& c) {
    auto good = judge_loopback_request(c.head, state);
    if (good) {
      std::lock_guard lock(mutex);
      release = *good;
    }
    send_answer(c.fd, good ? loopback_redirect_answer(redirect) : loopback_refusal_answer());
    ::close(c.fd);
    c.fd = -1;
  }

  // Reads what has arrived; true when the head is complete or can grow no further.
  static bool take_input(Connection& c) {
    char buffer[1024];
    while (c.head.size() < kLoopbackHeadLimit) {
      if (c.head.find("\r\n\r\n") != std::string::npos) return true;
      ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        c.head.append(buffer, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
      return true;  // end of stream or a failure: judge what came
    }
    return true;
  }

  void serve() {
    std::deque<Connection> open;
    bool accepting = true;
    while (true) {
      std::vector<pollfd> fds;
      fds.push_back({stop_fd, POLLIN, 0});
      fds.push_back({accepting ? listen_fd : -1, POLLIN, 0});
      for (const auto& c : open) fds.push_back({c.fd, POLLIN, 0});
      int wait = kIdleTurnMs;
      auto now = Clock::now();
      for (const auto& c : open) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.deadline - now);
        wait = std::max(0, std::min<int>(wait, static_cast<int>(left.count()) + 1));
      }
      int ready = ::poll(fds.data(), fds.size(), wait);
      if (ready < 0 && errno != EINTR) break;
      if (fds[0].revents) break;  // stopped
      if (ready > 0) {
        for (size_t i = 2; i < fds.size(); ++i) {
          if (fds[i].revents && take_input(open[i - 2])) finish(open[i - 2]);
        }
      }
      now = Clock::now();
      for (auto& c : open) {
        if (c.fd >= 0 && now >= c.deadline) finish(c);
      }
      std::erase_if(open, [](const Connection& c) { return c.fd < 0; });
      if (accepting && ready > 0 && fds[1].revents) accepting = accept_waiting(open);
    }
    for (auto& c : open) ::close(c.fd);
  }

  // Accepts the connections that are waiting, a backlog's worth at most, so that those in
  // hand are served between turns however fast others come; false when accepting failed for
  // good. Only a connection from a program of this user can bring a return that counts: any
  // other is refused at once, unread, and holds no place.
  bool accept_waiting(std::deque<Connection>& open) {
    std::vector<int> accepted;
    bool accepting = true;
    while (accepted.size() < kMostAcceptedPerTurn) {
      int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        accepting = errno == EAGAIN || errno == EWOULDBLOCK;
        break;
      }
      accepted.push_back(fd);
    }
    // Told while the other ends are surely still there (a browser waits for its answer), for
    // all of them at once.
    const auto owners = tcp_peer_owners(accepted, lookup);
    for (size_t i = 0; i < accepted.size(); ++i) {
      const int fd = accepted[i];
      if (!owners[i] || *owners[i] != ::geteuid()) {
        send_answer(fd, loopback_refusal_answer());
        ::close(fd);
        continue;
      }
      if (open.size() >= kMaxConnections) {
        finish(open.front());
        open.pop_front();
      }
      open.push_back(
          Connection{fd, {}, Clock::now() + std::chrono::milliseconds(kLoopbackReceiveLimitMs)});
    }
    return accepting;
  }
};

std::optional<std::string> judge_loopback_request(std::string_view head, const std::string& state) {
  std::string text = utf8_lossy(head);
  std::string_view line(text);
  line = line.substr(0, line.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.rfind("GET ", 0) != 0) return std::nullopt;
  std::string_view target = line.substr(4);
  target = target.substr(0, target.find(' '));
  constexpr std::string_view kPrefix = "/tovu-connect?";
  if (target.rfind(kPrefix, 0) != 0) return std::nullopt;
  std::string_view query = target.substr(kPrefix.size());
  std::map<std::string_view, std::string_view> values;
  while (true) {
    size_t amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    if (size_t eq = piece.find('='); eq != std::string_view::npos) {
      values[piece.substr(0, eq)] = piece.substr(eq + 1);
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  auto given_state = values.find("state");
  auto release = values.find("release");
  if (given_state == values.end() || given_state->second != state) return std::nullopt;
  if (release == values.end() || release->second.size() != 64) return std::nullopt;
  for (char c : release->second) {
    if (!is_hex_digit(c)) return std::nullopt;
  }
  return std::string(release->second);
}

std::optional<uid_t> tcp_owner_in_table(std::string_view table, const sockaddr_in& from,
                                        const sockaddr_in& to) {
  std::vector<std::optional<uid_t>> owner(1);
  owners_in_table(table, {{{end_of(from), end_of(to)}, 0}}, owner);
  return owner[0];
}

std::optional<uid_t> tcp_peer_owner(int fd) {
  return tcp_peer_owners(std::span(&fd, 1), OwnerLookup{})[0];
}

std::vector<std::optional<uid_t>> tcp_peer_owners(std::span<const int> fds,
                                                  const OwnerLookup& lookup) {
  std::vector<std::optional<uid_t>> owners(fds.size());
  // The connections whose other end only the tables can tell.
  std::map<TcpPair, size_t> unknown;
  bool kernel_answers = lookup.ask_kernel;
  for (size_t i = 0; i < fds.size(); ++i) {
    sockaddr_in here{};
    sockaddr_in there{};
    socklen_t here_size = sizeof here;
    socklen_t there_size = sizeof there;
    if (::getsockname(fds[i], reinterpret_cast<sockaddr*>(&here), &here_size) != 0 ||
        ::getpeername(fds[i], reinterpret_cast<sockaddr*>(&there), &there_size) != 0 ||
        here.sin_family != AF_INET || there.sin_family != AF_INET) {
      continue;
    }
    if (kernel_answers) {
      // The other end's own socket: its end is `there`, the end it talks to is `here`.
      bool found = false;
      for (int family : {AF_INET, AF_INET6}) {
        auto other = ask_kernel(family, there, here);
        if (other.found) {
          owners[i] = other.owner;
          found = true;
          break;
        }
      }
      if (found) continue;
      // None such: the other end is gone, unless the kernel cannot be asked at all, which a
      // question about this end's own socket shows. Then it is not asked again for the rest.
      if (ask_kernel(AF_INET, here, there).found) continue;
      kernel_answers = false;
    }
    unknown.emplace(TcpPair{end_of(there), end_of(here)}, i);
  }
  if (unknown.empty()) return owners;
  constexpr uint64_t kLargestTable = uint64_t{64} << 20;
  for (const auto& table : lookup.tables) {
    if (auto text = read_file_text(table, kLargestTable)) owners_in_table(*text, unknown, owners);
  }
  if (lookup.tables_read) lookup.tables_read();
  return owners;
}

std::string loopback_redirect_answer(const std::string& location) {
  return "HTTP/1.1 302 Found\r\nLocation: " + location +
         "\r\nCache-Control: no-store\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

std::string loopback_refusal_answer() {
  std::string body = kRefusalBody;
  return "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

LoopbackListener::LoopbackListener(std::unique_ptr<Shared> shared) : shared_(std::move(shared)) {}

LoopbackListener::~LoopbackListener() {
  uint64_t one = 1;
  if (::write(shared_->stop_fd, &one, sizeof one) < 0) {
    // The eventfd cannot be full after one write; nothing else can fail here.
  }
  if (shared_->thread.joinable()) shared_->thread.join();
}

uint16_t LoopbackListener::port() const {
  return shared_->port;
}

std::optional<std::string> LoopbackListener::release() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->release;
}

std::unique_ptr<LoopbackListener> start_loopback_listener(const std::string& state,
                                                          const std::string& redirect,
                                                          OwnerLookup lookup) {
  auto shared = std::make_unique<LoopbackListener::Shared>();
  shared->state = state;
  shared->redirect = redirect;
  shared->lookup = std::move(lookup);
  shared->listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (shared->listen_fd < 0) return nullptr;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t size = sizeof address;
  if (::bind(shared->listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(shared->listen_fd, kBacklog) != 0 ||
      ::getsockname(shared->listen_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return nullptr;
  }
  shared->port = ntohs(address.sin_port);
  shared->stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (shared->stop_fd < 0) return nullptr;
  try {
    shared->thread = std::thread([raw = shared.get()] { raw->serve(); });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return std::unique_ptr<LoopbackListener>(new LoopbackListener(std::move(shared)));
}

}  // namespace tovu
