#include "net/http_client.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "support/mock_server.hpp"

namespace tovu {
namespace {

using testing::MockRequest;
using testing::MockResponse;
using testing::MockServer;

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
  EXPECT_EQ(response->header("x-restli-id"), "7");
  auto seen = server.requests().at(0);
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.target, "/things?a=1");
  EXPECT_EQ(seen.header("x-api-key"), "k");
  EXPECT_EQ(seen.header("content-type"), "application/json");
  EXPECT_EQ(seen.body.size(), 5000u);

  // A POST without a body still says so, and a GET carries no content type.
  request.body.reset();
  request.content_type.clear();
  ASSERT_TRUE(client.send(request));
  EXPECT_EQ(server.requests().at(1).header("content-length"), "0");
  request.method = "GET";
  ASSERT_TRUE(client.send(request));
  EXPECT_EQ(server.requests().at(2).method, "GET");
  EXPECT_FALSE(server.requests().at(2).header("content-type"));
}

TEST(HttpClient, StreamsAFileBodyFromItsOffsetAndStopsWhenTheFileFallsShort) {
  MockServer server([](const MockRequest&) { return MockResponse{200, "ok", {}, {}}; });
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
  ASSERT_TRUE(file);
  std::string content;
  for (int i = 0; i < 100000; ++i) content += static_cast<char>('a' + i % 26);
  ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), file.get()), content.size());
  std::fflush(file.get());

  HttpClient client(Redirects::None);
  HttpRequest request;
  request.url = server.origin() + "/up";
  request.body = "ignored";
  request.file_body = FileBody{fileno(file.get()), 10, 70000};
  for (const char* method : {"POST", "PUT"}) {
    request.method = method;
    ASSERT_TRUE(client.send(request)) << client.last_failure();
    auto seen = server.requests().back();
    EXPECT_EQ(seen.method, method);
    EXPECT_EQ(seen.header("content-length"), "70000");
    EXPECT_TRUE(seen.body == content.substr(10, 70000)) << method;
  }

  request.file_body = FileBody{fileno(file.get()), 90000, 20000};
  EXPECT_FALSE(client.send(request));
  EXPECT_TRUE(client.body_unreadable());
  request.file_body.reset();
  EXPECT_TRUE(client.send(request));
  EXPECT_FALSE(client.body_unreadable());
}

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
  size_t before = server.requests().size();
  request.url = server.origin() + "/loop";
  EXPECT_FALSE(following.send(request));
  EXPECT_EQ(server.requests().size() - before, 11u);  // the first request and ten redirects
}

TEST(HttpClient, NoAnswerWhenRefusedOrPastTheTimeLimit) {
  HttpClient client;
  HttpRequest request;
  request.url = testing::closed_origin() + "/x";
  EXPECT_FALSE(client.send(request));
  EXPECT_FALSE(client.last_failure().empty());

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
