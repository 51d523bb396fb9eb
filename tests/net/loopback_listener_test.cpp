#include "net/loopback_listener.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

}  // namespace
}  // namespace tovu
