#include "net/loopback_listener.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <thread>

#include "support/mock_server.hpp"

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
  // Seen from this end, the other end is the listener, whose socket is this process's too.
  EXPECT_EQ(tcp_peer_owner(fd), ::geteuid());
  ::close(fd);
}

// The page's address is on the browser's command line, which every user can read: another
// user's program that returns first, with the right state, is refused and leaves nothing.
TEST(LoopbackListener, AReturnFromAnotherUsersProgramIsRefusedAndKeptNowhere) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  auto listener = start_loopback_listener(kState, "https://tovu.app/billing/thanks");
  ASSERT_TRUE(listener);
  const std::string request = "GET /tovu-connect?state=" + kState + "&release=" + kRelease +
                              " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const std::string refusal = loopback_refusal_answer();
  const uint16_t port = listener->port();
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only calls that are safe after a fork of a threaded program, down to the exit.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(4);
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
      ::_exit(5);
    }
    char answer[512];
    size_t got = 0;
    ssize_t n;
    while (got < sizeof answer && (n = ::recv(fd, answer + got, sizeof answer - got, 0)) > 0) {
      got += static_cast<size_t>(n);
    }
    ::_exit(got == refusal.size() && std::memcmp(answer, refusal.data(), got) == 0 ? 0 : 6);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3, 4, 5: the child failed; 6: it was not refused";
  EXPECT_FALSE(listener->release());

  // The user's own browser still comes back.
  EXPECT_EQ(raw_get(port, "/tovu-connect?state=" + kState + "&release=" + kRelease),
            loopback_redirect_answer("https://tovu.app/billing/thanks"));
  EXPECT_EQ(listener->release(), kRelease);
}

}  // namespace
}  // namespace tovu
