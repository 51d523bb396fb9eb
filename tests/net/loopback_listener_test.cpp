#include "net/loopback_listener.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "support/mock_server.hpp"
#include "support/temp_env.hpp"

namespace tovu {
namespace {

using testing::raw_get;

const std::string kState(64, 'a');
const std::string kRelease = std::string(32, '0') + std::string(16, 'f') + std::string(16, 'F');

std::string head(const std::string& line) {
  return line + "\r\nHost: 127.0.0.1\r\n\r\n";
}

TEST(JudgeLoopbackRequest, OnlyAGetOfTheReturnPathWithTheStateAndAWellFormedRelease) {
  const std::string good = "/tovu-connect?state=" + kState + "&release=" + kRelease;
  struct Case {
    std::string head;
    std::optional<std::string> release;
  } cases[] = {
      {head("GET " + good + " HTTP/1.1"), kRelease},
      {"GET " + good, kRelease},  // no version, no line end: what came is judged
      {head("GET /tovu-connect?release=" + kRelease + "&state=" + kState + " HTTP/1.1"), kRelease},
      {head("GET /tovu-connect?state=x&state=" + kState + "&release=" + kRelease + " HTTP/1.1"),
       kRelease},
      {head("GET /tovu-connect?state=" + kState + "&state=x&release=" + kRelease + " HTTP/1.1"),
       std::nullopt},
      {head("GET /tovu-connect?junk&state=" + kState + "&release=" + kRelease + "&x= HTTP/1.1"),
       kRelease},
      {head("GET /tovu-connect?state=" + kState + "&release=" + kRelease.substr(1) + " HTTP/1.1"),
       std::nullopt},
      {head("GET /tovu-connect?state=" + kState + "&release=" + kRelease + "0 HTTP/1.1"),
       std::nullopt},
      {head("GET /tovu-connect?state=" + kState + "&release=" + kRelease.substr(1) + "g HTTP/1.1"),
       std::nullopt},
      {head("GET /tovu-connect?state=" + kState + " HTTP/1.1"), std::nullopt},
      {head("GET /tovu-connect?release=" + kRelease + " HTTP/1.1"), std::nullopt},
      {head("POST " + good + " HTTP/1.1"), std::nullopt},
      {head("get " + good + " HTTP/1.1"), std::nullopt},
      {head("GET /tovu-connect/?state=" + kState + "&release=" + kRelease + " HTTP/1.1"),
       std::nullopt},
      {head("GET /tovu-connect?state=%61" + kState.substr(1) + "&release=" + kRelease +
            " HTTP/1.1"),
       std::nullopt},
      {head("GET /tovu-connect?state=" + kState + "\xFF&release=" + kRelease + " HTTP/1.1"),
       std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(judge_loopback_request(c.head, kState), c.release) << c.head;
}

int connect_to(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(LoopbackListener, RedirectsGoodReturnsKeepsTheLatestReleaseAndRefusesTheRest) {
  auto listener = start_loopback_listener(kState, "https://tovu.app/billing/thanks");
  ASSERT_TRUE(listener);
  EXPECT_GT(listener->port(), 0);
  EXPECT_FALSE(listener->release());

  std::string refused = raw_get(listener->port(), "/tovu-connect?state=wrong&release=" + kRelease);
  EXPECT_EQ(refused, loopback_refusal_answer());
  EXPECT_EQ(refused,
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\n"
            "Content-Length: 58\r\nConnection: close\r\n\r\n"
            "This isn't a sign-in Tovu on this computer is waiting for.");
  EXPECT_FALSE(listener->release());

  std::string second(64, 'b');
  EXPECT_EQ(raw_get(listener->port(), "/tovu-connect?state=" + kState + "&release=" + kRelease),
            "HTTP/1.1 302 Found\r\nLocation: https://tovu.app/billing/thanks\r\n"
            "Cache-Control: no-store\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(listener->release(), kRelease);
  EXPECT_EQ(raw_get(listener->port(), "/tovu-connect?state=" + kState + "&release=" + second),
            loopback_redirect_answer("https://tovu.app/billing/thanks"));
  EXPECT_EQ(listener->release(), second);
  // A later bad return leaves the slot as it was.
  raw_get(listener->port(), "/tovu-connect?state=" + kState + "&release=short");
  EXPECT_EQ(listener->release(), second);
}

TEST(LoopbackListener, AnIdleConnectionDoesNotHoldUpTheBrowser) {
  auto listener = start_loopback_listener(kState, "https://tovu.app/billing/thanks");
  ASSERT_TRUE(listener);
  int idle = connect_to(listener->port());
  ASSERT_GE(idle, 0);
  ::send(idle, "GET /tovu", 9, MSG_NOSIGNAL);  // a head that never ends

  std::string answer =
      raw_get(listener->port(), "/tovu-connect?state=" + kState + "&release=" + kRelease);
  EXPECT_EQ(answer.rfind("HTTP/1.1 302 Found\r\n", 0), 0u);
  EXPECT_EQ(listener->release(), kRelease);
  char byte;
  EXPECT_EQ(::recv(idle, &byte, 1, MSG_DONTWAIT), -1) << "the idle one is still waiting";

  // A client that stops sending gets the refusal for what it sent.
  ::shutdown(idle, SHUT_WR);
  std::string refused;
  char buffer[512];
  ssize_t n;
  timeval limit{10, 0};
  ::setsockopt(idle, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  while ((n = ::recv(idle, buffer, sizeof buffer, 0)) > 0) refused.append(buffer, n);
  ::close(idle);
  EXPECT_EQ(refused, loopback_refusal_answer());
}

TEST(LoopbackListener, ListenersRunSideBySideAndDroppingOneClosesItsPort) {
  auto first = start_loopback_listener(kState, "https://a/");
  auto second = start_loopback_listener(std::string(64, 'c'), "https://b/");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->port(), second->port());
  uint16_t port = first->port();
  first.reset();
  EXPECT_EQ(connect_to(port), -1);
  EXPECT_EQ(raw_get(second->port(),
                    "/tovu-connect?state=" + std::string(64, 'c') + "&release=" + kRelease),
            loopback_redirect_answer("https://b/"));
}

sockaddr_in loopback_end(const char* address, uint16_t port) {
  sockaddr_in end{};
  end.sin_family = AF_INET;
  ::inet_pton(AF_INET, address, &end.sin_addr);
  end.sin_port = htons(port);
  return end;
}

// Lines as this machine's kernel writes them: each word of an address in the machine's own
// byte order.
TEST(TcpOwner, TheLineOfTheOtherEndsOwnSocketTellsItsUser) {
  if constexpr (std::endian::native != std::endian::little) GTEST_SKIP() << "little-endian table";
  const std::string table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
      "timeout inode\n"
      // The listener's own accepted socket: its end is the listener's.
      "   0: 0100007F:1F90 0100007F:A3B2 01 00000000:00000000 00:00000000 00000000     0        "
      "0 11 1 0000000000000000 20 4 30 10 -1\n"
      "   1: 0100007F:A3B2 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1000        "
      "0 12 1 0000000000000000 20 4 30 10 -1\n"
      "   2: 0200007F:A3B3 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1002        "
      "0 13 1 0000000000000000 20 4 30 10 -1\n";
  const std::string table6 =
      "  sl  local_address                         remote_address                        st "
      "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0000000000000000FFFF00000100007F:C001 0000000000000000FFFF00000100007F:1F90 01 "
      "00000000:00000000 00:00000000 00000000  1001        0 14 1 0000000000000000 20 4 30 10 -1\n"
      "   1: 00000000000000000000000001000000:C002 0000000000000000FFFF00000100007F:1F90 01 "
      "00000000:00000000 00:00000000 00000000  1003        0 15 1 0000000000000000 20 4 30 10 -1\n";
  const auto listener = loopback_end("127.0.0.1", 0x1F90);
  struct Case {
    std::string table;
    sockaddr_in from;
    std::optional<uid_t> owner;
  } cases[] = {
      {table, loopback_end("127.0.0.1", 0xA3B2), 1000},
      {table, loopback_end("127.0.0.2", 0xA3B3), 1002},
      {table, loopback_end("127.0.0.1", 0xA3B3), std::nullopt},  // another address's port
      {table, loopback_end("127.0.0.1", 0x1F90), std::nullopt},  // no socket talks to itself
      {table6, loopback_end("127.0.0.1", 0xC001), 1001},
      {table6, loopback_end("127.0.0.1", 0xC002), std::nullopt},  // ::1 is not 127.0.0.1
      {"", loopback_end("127.0.0.1", 0xA3B2), std::nullopt},
      {"   0: 0100007F:A3B2 0100007F:1F90 01 00000000:00000000\n", loopback_end("127.0.0.1", 0xA3B2),
       std::nullopt},
      {"   0: 0100007F:A3B2 0100007F:1F90 01 0:0 0:0 0 10x0 0 1\n",
       loopback_end("127.0.0.1", 0xA3B2), std::nullopt},
      {"   0: 0100007F:A3B2 0100007F:1F90 01 0:0 0:0 0 99999999999 0 1\n",
       loopback_end("127.0.0.1", 0xA3B2), std::nullopt},
      {"   0: 0100007F:A3B2 0100007F:1F90 01 0:0 0:0 0 1000 0\n", loopback_end("127.0.0.1", 0xA3B2),
       std::nullopt},  // no inode
      // No socket stands behind a line of inode 0: an orphan still listed as its maker's, a
      // time-wait listed as root's.
      {"   0: 0100007F:A3B2 0100007F:1F90 04 00000001:00000000 01:00000014 00000000  1000        "
       "0 0 2 0000000000000000 20 0 0 11 -1\n",
       loopback_end("127.0.0.1", 0xA3B2), std::nullopt},
      {"   0: 0100007F:A3B2 0100007F:1F90 05 00000000:00000000 03:00001692 00000000     0        "
       "0 0 3 0000000000000000\n",
       loopback_end("127.0.0.1", 0xA3B2), std::nullopt},
      {"   0: 0000000000000000FFFF00000100007F:C001 0000000000000000FFFF00000100007F:1F90 05 "
       "00000000:00000000 03:00001692 00000000     0        0 0 3 0000000000000000\n",
       loopback_end("127.0.0.1", 0xC001), std::nullopt},
  };
  for (const auto& c : cases) {
    char text[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, &c.from.sin_addr, text, sizeof text);
    EXPECT_EQ(tcp_owner_in_table(c.table, c.from, listener), c.owner)
        << text << ":" << ntohs(c.from.sin_port) << " in\n" << c.table;
  }
}

TEST(TcpOwner, AConnectionOfThisProcessIsThisUsers) {
  auto listener = start_loopback_listener(kState, "https://a/");
  ASSERT_TRUE(listener);
  int fd = connect_to(listener->port());
  ASSERT_GE(fd, 0);
  // Seen from this end, the other end is the listener's socket for it, this process's too once
  // the listener has taken it (no file stands behind it before).
  std::optional<uid_t> owner;
  for (int i = 0; i < 1000 && !(owner = tcp_peer_owner(fd)); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(owner, ::geteuid());
  ::close(fd);
}

// The other end of a connection accepted on a plain listener of the test's own.
TEST(TcpOwner, AnOpenSocketTellsItsUserAndOneClosedAtOnceNone) {
  int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback_end("127.0.0.1", 0);
  socklen_t size = sizeof address;
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(server, 8), 0);
  ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const uint16_t port = ntohs(address.sin_port);

  // An IPv4 socket, and an IPv6 one talking to the IPv4 address mapped into IPv6.
  int v6 = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 mapped{};
  mapped.sin6_family = AF_INET6;
  mapped.sin6_port = htons(port);
  ::inet_pton(AF_INET6, "::ffff:127.0.0.1", &mapped.sin6_addr);
  ASSERT_EQ(::connect(v6, reinterpret_cast<sockaddr*>(&mapped), sizeof mapped), 0);
  int v4 = connect_to(port);
  ASSERT_GE(v4, 0);
  for (int client : {v6, v4}) {
    int fd = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    EXPECT_EQ(tcp_peer_owner(fd), ::geteuid()) << (client == v6 ? "IPv6" : "IPv4");
    ::close(fd);
    ::close(client);
  }

  // A client that sends and hangs up before it is looked up: its socket lives on with no file
  // behind it, then in time-wait, and is nobody's all along.
  int gone = connect_to(port);
  ASSERT_GE(gone, 0);
  ASSERT_EQ(::send(gone, "GET / HTTP/1.1\r\n\r\n", 18, MSG_NOSIGNAL), 18);
  ::close(gone);
  int fd = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(tcp_peer_owner(fd), std::nullopt) << "after " << i * 30 << " ms";
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  ::close(fd);
  ::close(server);
}

// Runs `work` in a child process acting as another user (nobody) and gives its exit status
// (100: it could not become that user; -1: it did not run or end). `work` may make only calls
// that are safe after a fork of a threaded program.
template <typename Work>
int as_another_user(Work work) {
  pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    ::_exit(work());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Whether everything that comes back on `fd` until the other end closes (within 10 s) is
// `expected`; safe after a fork.
bool answered_with(int fd, const std::string& expected) {
  timeval limit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  char answer[512];
  size_t got = 0;
  ssize_t n;
  while (got < sizeof answer && (n = ::recv(fd, answer + got, sizeof answer - got, 0)) > 0) {
    got += static_cast<size_t>(n);
  }
  return got == expected.size() && std::memcmp(answer, expected.data(), got) == 0;
}

bool send_whole(int fd, const std::string& data) {
  return ::send(fd, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
}

const std::string kGoodRequest = "GET /tovu-connect?state=" + kState + "&release=" + kRelease +
                                 " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// The page's address is on the browser's command line, which every user can read: another
// user's program that returns first, with the right state, is refused and leaves nothing.
TEST(LoopbackListener, AReturnFromAnotherUsersProgramIsRefusedAndKeptNowhere) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  auto listener = start_loopback_listener(kState, "https://tovu.app/billing/thanks");
  ASSERT_TRUE(listener);
  const std::string refusal = loopback_refusal_answer();
  const uint16_t port = listener->port();
  int status = as_another_user([&] {
    int fd = connect_to(port);
    if (fd < 0) return 4;
    if (!send_whole(fd, kGoodRequest)) return 5;
    return answered_with(fd, refusal) ? 0 : 6;
  });
  EXPECT_EQ(status, 0) << "4, 5: the child failed; 6: it was not refused";
  EXPECT_FALSE(listener->release());

  // The user's own browser still comes back.
  EXPECT_EQ(raw_get(port, "/tovu-connect?state=" + kState + "&release=" + kRelease),
            loopback_redirect_answer("https://tovu.app/billing/thanks"));
  EXPECT_EQ(listener->release(), kRelease);
}

// A program that hangs up right after sending leaves a socket with no file behind it, which
// the kernel no longer lists as its user's; while the listener is busy, many such returns are
// looked up only after they were closed.
TEST(LoopbackListener, ReturnsClosedAtOnceByAnotherUsersProgramAreRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  auto listener = start_loopback_listener(kState, "https://tovu.app/billing/thanks");
  ASSERT_TRUE(listener);
  const uint16_t port = listener->port();
  int status = as_another_user([&] {
    for (int i = 0; i < 64; ++i) {
      int fd = connect_to(port);
      if (fd < 0) return 4;
      if (!send_whole(fd, kGoodRequest)) return 5;
      ::close(fd);
    }
    return 0;
  });
  ASSERT_EQ(status, 0) << "4, 5: the child failed";
  // Answered after every connection before it: by then each of those has been judged.
  EXPECT_EQ(raw_get(port, "/tovu-connect?state=wrong&release=" + kRelease),
            loopback_refusal_answer());
  EXPECT_FALSE(listener->release());
}

// A busy machine's TCP table in `folder`: tens of thousands of connections, none of them to
// the listener.
std::string busy_table(const std::filesystem::path& folder) {
  std::string table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
      "timeout inode\n";
  char line[200];
  for (int i = 0; i < 40000; ++i) {
    std::snprintf(line, sizeof line,
                  "%5d: 0A%06X:%04X 0B000001:01BB 01 00000000:00000000 00:00000000 00000000  "
                  "1000        0 %d 1 0000000000000000 20 4 30 10 -1\n",
                  i, i, 1024 + i % 60000, 100000 + i);
    table += line;
  }
  const auto path = folder / "tcp";
  testing::write_file(path, table);
  return path.string();
}

// Another user's connections are refused at once and take no place among those served, so a
// stream of them cannot push out the user's own browser, connected and about to send: as the
// kernel's socket diagnostics tell the owners, and as a busy machine's tables do where those
// cannot be asked.
TEST(LoopbackListener, AStreamOfAnotherUsersConnectionsDoesNotCrowdOutTheUsersReturn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  testing::TempDir dir;
  int reads = 0;
  const OwnerLookup tables_only{.ask_kernel = false,
                                .tables = {busy_table(dir.path()), "/proc/net/tcp",
                                           "/proc/net/tcp6"},
                                .tables_read = [&] { ++reads; }};
  for (const auto& lookup : {OwnerLookup{}, tables_only}) {
    SCOPED_TRACE(lookup.ask_kernel ? "the kernel asked" : "the tables read");
    auto listener = start_loopback_listener(kState, "https://tovu.app/billing/thanks", lookup);
    ASSERT_TRUE(listener);
    const uint16_t port = listener->port();
    const std::string refusal = loopback_refusal_answer();
    int own = connect_to(port);
    ASSERT_GE(own, 0);

    constexpr int kSilent = 100;  // more than the places there are
    int status = as_another_user([&] {
      int fds[kSilent];
      for (int& fd : fds) {
        fd = connect_to(port);
        if (fd < 0) return 4;
      }
      for (int fd : fds) {
        if (!answered_with(fd, refusal)) return 6;
      }
      return 0;
    });
    EXPECT_EQ(status, 0) << "4: the child failed; 6: a silent connection was not refused";

    ASSERT_TRUE(send_whole(own, kGoodRequest));
    EXPECT_TRUE(answered_with(own, loopback_redirect_answer("https://tovu.app/billing/thanks")));
    ::close(own);
    EXPECT_EQ(listener->release(), kRelease);
  }
  EXPECT_GT(reads, 0);
}

// Where the kernel's socket diagnostics cannot be asked (a confinement may refuse them), the
// TCP tables tell who made a connection, and on a busy machine they are long: they are read
// once for all the connections waiting at that moment, so the user's own return, come in
// behind many others, is answered after one more reading, not one for each of the others.
TEST(LoopbackListener, WithoutTheKernelsDiagnosticsTheTablesAreReadOncePerBatch) {
  testing::TempDir dir;
  const auto busy = busy_table(dir.path());
  // The first reading is held until the others are waiting.
  std::mutex mutex;
  std::condition_variable changed;
  int reads = 0;
  bool held = true;
  OwnerLookup lookup{.ask_kernel = false,
                     .tables = {busy, "/proc/net/tcp", "/proc/net/tcp6"},
                     .tables_read = [&] {
                       std::unique_lock lock(mutex);
                       ++reads;
                       changed.notify_all();
                       changed.wait_for(lock, std::chrono::seconds(20), [&] { return !held; });
                     }};
  auto listener = start_loopback_listener(kState, "https://tovu.app/billing/thanks", lookup);
  ASSERT_TRUE(listener);
  const uint16_t port = listener->port();
  auto release = [&] {
    std::lock_guard lock(mutex);
    held = false;
    changed.notify_all();
  };
  struct Release {
    std::function<void()> release;
    ~Release() { release(); }
  } released_at_the_end{release};

  const int first = connect_to(port);
  ASSERT_GE(first, 0);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return reads == 1; }));
  }
  // While the listener is held, many connections come, the user's return last of them.
  constexpr int kWaiting = 100;  // fewer than the backlog, more than the places there are
  std::vector<int> waiting;
  for (int i = 0; i < kWaiting; ++i) {
    waiting.push_back(connect_to(port));
    ASSERT_GE(waiting.back(), 0);
  }
  const int own = connect_to(port);
  ASSERT_GE(own, 0);
  ASSERT_TRUE(send_whole(own, kGoodRequest));
  release();

  EXPECT_TRUE(answered_with(own, loopback_redirect_answer("https://tovu.app/billing/thanks")));
  EXPECT_EQ(listener->release(), kRelease) << "the tables told the return was the user's";
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(reads, 2) << "once for the first connection, once for all that came after it";
  }
  ::close(own);
  ::close(first);
  for (int fd : waiting) ::close(fd);
}

}  // namespace
}  // namespace tovu
