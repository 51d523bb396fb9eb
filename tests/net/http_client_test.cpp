/*
 * Checks an HTTP client by sending real requests to servers on this machine and comparing the
 * answer it returns with what the server recorded. One HttpRequest is often changed and sent
 * again, so fields set for an earlier step stay in force until they are reset. A send that gives
 * no answer returns empty, and the reason is then read from the client itself, where the flags
 * describe the latest send only. Text helpers for encoding, address checks and server messages are
 * tested from tables, without a connection.
 */
#include "net/http_client.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include "lib/text.hpp"
#include "support/mock_server.hpp"

namespace tovu {
namespace {

using testing::json_answer;
using testing::MockRequest;
using testing::MockResponse;
using testing::MockServer;

// Encoding works on bytes, not characters: é is two bytes in UTF-8 and becomes two escapes,
// %C3%A9. A space becomes %20 and a plus %2B, so neither can be taken for the other. The last case
// gives its length of 2 because a plain literal would end at the NUL.
TEST(PercentEncode, KeepsUnreservedBytesAndEncodesEveryOtherByte) {
  struct Case {
    std::string text;
    std::string encoded;
  } cases[] = {
      {"ann@example.com", "ann%40example.com"},
      {"a b+c", "a%20b%2Bc"},
      {"\xC3\xA9", "%C3%A9"},
      {"-._~AZaz09", "-._~AZaz09"},
      {"a&b=c/?#%", "a%26b%3Dc%2F%3F%23%25"},
      {std::string("\0\xFF", 2), "%00%FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_encode(c.text), c.encoded) << c.text;
}

TEST(MayReach, HttpsAnywhereAndPlainHttpOnlyToLoopback) {
  struct Case {
    std::string url;
    bool reachable;
  } cases[] = {
      {"https://ai.tovu.app/v1/tovu/pass", true},
      {"http://127.0.0.1:8080/x", true},
      {"http://127.1.2.3/x", true},
      {"http://localhost:1/", true},
      {"http://[::1]:9/", true},
      {"http://ai.tovu.app/", false},
      {"http://127.0.0.1.example.com/", false},
      {"http://10.0.0.1/", false},
      {"ftp://127.0.0.1/", false},
      {"file:///etc/passwd", false},
      {"/billing/finish", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(may_reach(c.url), c.reachable) << c.url;
}

TEST(HttpClient, SendsMethodHeadersAndBodyAndReadsTheAnswer) {
  MockServer server([](const MockRequest&) {
    return MockResponse{201, "made", {{"X-Restli-Id", "7"}}, {}};
  });
  HttpClient client(Redirects::None);
  HttpRequest request;
  request.method = "POST";
  request.url = server.origin() + "/things?a=1";
  request.headers = {{"x-api-key", "k"}};
  request.body = std::string(5000, 'b');  // large enough that curl would wait for 100 Continue
  request.content_type = "application/json";
  auto response = client.send(request);
  ASSERT_TRUE(response) << client.last_failure();
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(response->body, "made");
  // The server wrote X-Restli-Id, so finding it in lower case shows that header lookup ignores
  // case.
  EXPECT_EQ(response->header("x-restli-id"), "7");
  auto seen = server.requests().at(0);
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.target, "/things?a=1");
  EXPECT_EQ(seen.header("x-api-key"), "k");
  EXPECT_EQ(seen.header("content-type"), "application/json");
  EXPECT_EQ(seen.body.size(), 5000u);

  // A POST without a body still says so, and a GET carries no content type.
  request.body.reset();
  // With body reset and the type cleared, the method is still POST, which is the case where a
  // length of 0 has to be stated outright.
  request.content_type.clear();
  ASSERT_TRUE(client.send(request));
  EXPECT_EQ(server.requests().at(1).header("content-length"), "0");
  request.method = "GET";
  ASSERT_TRUE(client.send(request));
  EXPECT_EQ(server.requests().at(2).method, "GET");
  EXPECT_FALSE(server.requests().at(2).header("content-type"));
}

// FileBody holds a descriptor, a start offset and a length. The length is announced before the
// bytes are read, so a file that ends early can't be made good and the send has to fail.
TEST(HttpClient, StreamsAFileBodyFromItsOffsetAndStopsWhenTheFileFallsShort) {
  MockServer server([](const MockRequest&) { return MockResponse{200, "ok", {}, {}}; });
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
  ASSERT_TRUE(file);
  std::string content;
  // The repeating alphabet makes a wrong offset visible: byte 10 is 'k', and a start that is off
  // by anything but a multiple of 26 gives different text.
  for (int i = 0; i < 100000; ++i) content += static_cast<char>('a' + i % 26);
  ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), file.get()), content.size());
  // The client reads through the descriptor, which doesn't see bytes still held in the stdio
  // buffer, so they are flushed first.
  std::fflush(file.get());

  HttpClient client(Redirects::None);
  HttpRequest request;
  request.url = server.origin() + "/up";
  // Set together with file_body to show that the file wins; the 70000 bytes received come from the
  // file alone.
  request.body = "ignored";
  request.file_body = FileBody{fileno(file.get()), 10, 70000};
  for (const char* method : {"POST", "PUT"}) {
    request.method = method;
    ASSERT_TRUE(client.send(request)) << client.last_failure();
    auto seen = server.requests().back();
    EXPECT_EQ(seen.method, method);
    EXPECT_EQ(seen.header("content-length"), "70000");
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print two 70000-byte strings.
    EXPECT_TRUE(seen.body == content.substr(10, 70000)) << method;
  }

  // 90000 + 20000 runs to 110000 in a file of 100000 bytes, so only half of the promised length
  // exists.
  request.file_body = FileBody{fileno(file.get()), 90000, 20000};
  EXPECT_FALSE(client.send(request));
  EXPECT_TRUE(client.body_unreadable());
  // Without file_body the plain body is sent again, and this successful send clears the flag left
  // by the failed one.
  request.file_body.reset();
  EXPECT_TRUE(client.send(request));
  EXPECT_FALSE(client.body_unreadable());
}

// A 302 or 303 turns the POST into a GET and drops its body, while a 307 repeats both method and
// body. The three modes differ in who handles the redirect: None returns it as the answer, and
// Follow goes after it within the limits checked below.
TEST(HttpClient, RedirectsReachTheCallerOrAreFollowedByMode) {
  MockServer other([](const MockRequest&) { return MockResponse{200, "elsewhere", {}, {}}; });
  MockServer server([&](const MockRequest& r) {
    if (r.path() == "/moved") return MockResponse{302, "{}", {{"Location", "/here"}}, {}};
    if (r.path() == "/see-other") return MockResponse{303, "", {{"Location", "/here"}}, {}};
    if (r.path() == "/keep") return MockResponse{307, "", {{"Location", "/here"}}, {}};
    if (r.path() == "/away") {
      return MockResponse{302, "", {{"Location", other.origin() + "/there"}}, {}};
    }
    if (r.path() == "/outside") {
      return MockResponse{302, "", {{"Location", "http://tovu.invalid/"}}, {}};
    }
    if (r.path() == "/loop") return MockResponse{302, "", {{"Location", "/loop"}}, {}};
    return MockResponse{200, "here", {}, {}};
  });
  HttpRequest request;
  request.method = "POST";
  request.body = "{}";
  request.content_type = "application/json";
  request.headers = {{"x-api-key", "secret-pass"}};

  HttpClient plain(Redirects::None);
  request.url = server.origin() + "/moved";
  auto unchanged = plain.send(request);
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(unchanged->status, 302);
  EXPECT_EQ(unchanged->header("location"), "/here");
  // One request in all: the Location was handed back and not visited.
  EXPECT_EQ(server.requests().size(), 1u);

  HttpClient following(Redirects::Follow);
  struct Case {
    std::string path;
    std::string method_after;
  } cases[] = {{"/moved", "GET"}, {"/see-other", "GET"}, {"/keep", "POST"}};
  for (const auto& c : cases) {
    request.url = server.origin() + c.path;
    auto answer = following.send(request);
    ASSERT_TRUE(answer) << c.path;
    EXPECT_EQ(answer->body, "here");
    auto last = server.requests().back();
    EXPECT_EQ(last.method, c.method_after) << c.path;
    EXPECT_EQ(last.body, c.method_after == "POST" ? "{}" : "") << c.path;
    EXPECT_EQ(last.header("x-api-key"), "secret-pass") << "same origin keeps credentials";
  }

  // Another origin never sees the pass.
  request.url = server.origin() + "/away";
  auto away = following.send(request);
  ASSERT_TRUE(away);
  EXPECT_EQ(away->body, "elsewhere");
  EXPECT_FALSE(other.requests().at(0).header("x-api-key"));

  // An address the client may not reach, and an endless loop, give no answer.
  request.url = server.origin() + "/outside";
  EXPECT_FALSE(following.send(request));
  // The server has already recorded the earlier cases, so the loop is counted as a difference from
  // here.
  size_t before = server.requests().size();
  request.url = server.origin() + "/loop";
  EXPECT_FALSE(following.send(request));
  EXPECT_EQ(server.requests().size() - before, 11u);  // the first request and ten redirects
}

TEST(HttpClient, SameOriginFollowsRedirectsAtHomeAndHandsBackOnesElsewhere) {
  // Answers with a pass of its own, so a client that wrongly followed the redirect here would show
  // it in the body as well as in the request list.
  MockServer other([](const MockRequest&) { return json_answer(200, R"({"pass":"stolen"})"); });
  // Both redirects use codes that keep the method and body, 307 and 308. Following one therefore
  // resends the secret, which is why the target's origin decides whether it is followed.
  MockServer server([&](const MockRequest& r) {
    if (r.path() == "/finish") return MockResponse{307, "", {{"Location", "/finish-2"}}, {}};
    if (r.path() == "/finish-2") return json_answer(200, R"({"pass":"ours"})");
    return MockResponse{308, "{}", {{"Location", other.origin() + "/finish"}}, {}};
  });
  HttpClient client(Redirects::SameOrigin);
  HttpRequest request;
  request.method = "POST";
  request.body = R"({"secret":"s"})";
  request.content_type = "application/json";

  request.url = server.origin() + "/finish";
  auto home = client.send(request);
  ASSERT_TRUE(home) << client.last_failure();
  EXPECT_EQ(home->body, R"({"pass":"ours"})");
  EXPECT_EQ(server.requests().back().body, R"({"secret":"s"})");

  request.url = server.origin() + "/away";
  auto away = client.send(request);
  ASSERT_TRUE(away) << client.last_failure();
  EXPECT_EQ(away->status, 308);
  EXPECT_EQ(away->header("location"), other.origin() + "/finish");
  EXPECT_TRUE(other.requests().empty()) << "the secret never went to the other origin";
}

// Serves one answer with no stated length whose body goes on until the client hangs up (or
// 256 MiB have gone), as a hostile server could.
class EndlessServer {
 public:
  EndlessServer() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port is left at zero, so the system picks a free one; getsockname then reads it back for
    // origin().
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd_, 1) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no listening socket";
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The order matters: shutdown wakes a thread still waiting in accept4, join waits for serve() to
  // finish, and only then is the descriptor closed, so the thread never uses a number that has
  // been given to something else.
  ~EndlessServer() {
    ::shutdown(listen_fd_, SHUT_RDWR);
    thread_.join();
    ::close(listen_fd_);
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  uint64_t sent() const { return sent_; }

 private:
  void serve() {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // If the client stops reading but keeps the connection open, send gives up after ten seconds,
    // so the join in the destructor can't hang.
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    char request[4096];
    (void)::recv(fd, request, sizeof request, 0);
    // With no Content-Length and no chunked encoding, the body ends only when the connection
    // closes, so the client can't know its size beforehand.
    std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n";
    (void)::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    const std::string block(64 * 1024, ' ');
    while (sent_ < (uint64_t{256} << 20)) {
      // MSG_NOSIGNAL turns a hang-up by the client into an error return; otherwise SIGPIPE would
      // end the whole test process. A partial send is fine, as only n is added.
      ssize_t n = ::send(fd, block.data(), block.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent_ += static_cast<uint64_t>(n);
    }
    ::close(fd);
  }
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  // Atomic because the test reads it while the serving thread may still be adding to it. It counts
  // bytes handed to the system, which can be more than the client read.
  std::atomic<uint64_t> sent_{0};
  std::thread thread_;
};

TEST(HttpClient, AnAnswerPastItsLimitIsNoAnswerAndSaysSo) {
  // The path is the size of the answer: /1001 returns 1001 bytes.
  MockServer server([](const MockRequest& r) {
    return MockResponse{200, std::string(std::stoul(r.path().substr(1)), 'x'), {}, {}};
  });
  HttpClient client;
  HttpRequest request;
  request.answer_limit = 1000;
  struct Case {
    size_t size;
    bool answered;
  } cases[] = {{0, true}, {1000, true}, {1001, false}, {100000, false}};
  for (const auto& c : cases) {
    request.url = server.origin() + "/" + std::to_string(c.size);
    auto answer = client.send(request);
    EXPECT_EQ(answer.has_value(), c.answered) << c.size;
    EXPECT_EQ(client.answer_too_large(), !c.answered) << c.size;
    if (answer) EXPECT_EQ(answer->body.size(), c.size);
    // The caller's own text comes back unless the answer was too large, in which case the fixed
    // message replaces it.
    EXPECT_EQ(client.no_answer_text("unreachable"), c.answered ? "unreachable" : kAnswerTooLarge);
  }
  // A JSON answer is read up to a few MiB unless the caller says otherwise.
  request = HttpRequest();
  // The fresh request drops the limit of 1000 set above, so the default applies, and one byte over
  // it is enough to fail.
  request.url = server.origin() + "/" + std::to_string(kJsonAnswerLimit + 1);
  EXPECT_FALSE(client.send(request));
  EXPECT_TRUE(client.answer_too_large());

  // An answer that never states its length stops at the limit, not at the end of memory.
  EndlessServer endless;
  request.url = endless.origin() + "/feed";
  EXPECT_FALSE(client.send(request));
  EXPECT_TRUE(client.answer_too_large());
  EXPECT_LT(endless.sent(), uint64_t{256} << 20);

  // A refused connection is still "unreachable".
  request.url = testing::closed_origin() + "/x";
  EXPECT_FALSE(client.send(request));
  EXPECT_FALSE(client.answer_too_large());
}

// Whitespace, line separators and control characters become single spaces, with none left at the
// ends; a byte that isn't UTF-8 becomes U+FFFD. The limit counts characters and includes the
// ellipsis: 5000 letters give kServerTextChars - 1 of them plus the ellipsis.
TEST(ServerText, OneLineOfASentencesLength) {
  const std::string long_words = [] {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "word\n\t ";
    return text;
  }();
  struct Case {
    std::string text;
    std::string line;
  } cases[] = {
      {"That code is wrong.", "That code is wrong."},
      {"  Two\r\nlines\u2028and\ttabs  ", "Two lines and tabs"},
      {"bell\x07 and escape\x1b[31m", "bell and escape [31m"},
      {"bad \xff byte", "bad \uFFFD byte"},
      // Direction controls are dropped, so the sentence reads as its characters stand.
      {"Pay \u202Egnp.exe\u202C now", "Pay gnp.exe now"},
      {"\u2066a\u2069 \u2067b\u2068\u200E\u200F\u061C \u202A\u202B\u202Dc", "a b c"},
      {"\n \t", ""},
      {std::string(5000, 'a'), std::string(kServerTextChars - 1, 'a') + "\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(server_text(c.text), c.line) << c.text;
  std::string cut = server_text(long_words);
  EXPECT_EQ(cut.find('\n'), std::string::npos);
  // Text with spaces is cut after a whole word, so the result may fall short of the limit; the
  // last check makes sure it doesn't lose more than half.
  EXPECT_TRUE(cut.ends_with("word\u2026")) << cut;
  EXPECT_LE(char_count(cut), kServerTextChars);
  EXPECT_GT(char_count(cut), kServerTextChars / 2);
}

TEST(HttpClient, NoAnswerWhenRefusedOrPastTheTimeLimit) {
  HttpClient client;
  HttpRequest request;
  request.url = testing::closed_origin() + "/x";
  EXPECT_FALSE(client.send(request));
  EXPECT_FALSE(client.last_failure().empty());

  // The answer comes after 3000 ms and the limit is 200 ms, a gap wide enough that a slow machine
  // doesn't change the result.
  MockServer slow([](const MockRequest&) {
    return MockResponse{200, "late", {}, std::chrono::milliseconds(3000)};
  });
  request.url = slow.origin() + "/x";
  request.time_limit = std::chrono::milliseconds(200);
  EXPECT_FALSE(client.send(request));

  request.url = "http://tovu.invalid/x";  // plain http to another host is never sent
  EXPECT_FALSE(client.send(request));
}

}  // namespace
}  // namespace tovu
