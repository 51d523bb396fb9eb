#pragma once
// Posting to a platform against one stand-in on 127.0.0.1 that serves the platform's hosts
// (Graph API, Meta's upload host, LinkedIn's API) and the maker's server.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "social/posting.hpp"
#include "social_fixture.hpp"

namespace tovu::testing {

// Whether a value is a time stamp as a post's note on its clip or highlight holds it.
inline bool is_stamp(const Json& value) {
  static const std::regex stamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+00:00)");
  return value.is_string() && std::regex_match(value.get<std::string>(), stamp);
}

class PlatformTest : public SocialTest {
 protected:
  // Connects `key` with a token that lasts a day, as member `member`.
  void connect(const std::string& key, const std::string& member) {
    key_ = key;
    put(key, {token_, get_unix_time_ms() + kDayMs, std::nullopt, member, "Ann"});
  }
  void serve_platform(MockServer::Handler handler) {
    serve(std::move(handler));
    for (const char* variable :
         {"TOVU_GRAPH_API_URL", "TOVU_META_UPLOAD_URL", "TOVU_LINKEDIN_API_URL"}) {
      env_.set(variable, server_->origin());
    }
  }
  // Bytes that differ along the file, so a part from the wrong place shows.
  static std::string content(size_t bytes) {
    std::string text(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return text;
  }
  std::filesystem::path clip(const std::string& name, size_t bytes) {
    auto path = out() / name;
    write_file(path, content(bytes));
    return path;
  }
  // The post's result as compact JSON, or its failure's sentence. Nothing it writes to the
  // log may hold the token.
  std::string attempt(const std::function<PostResult()>& post) {
    ::testing::internal::CaptureStderr();
    std::string outcome;
    try {
      outcome = to_compact(write_json(post()));
    } catch (const CommandError& e) {
      outcome = e.what();
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find(token_), std::string::npos) << log;
    return outcome;
  }
  // The stages and fractions of the posting events since `from`, as "stage fraction".
  std::vector<std::string> stages(size_t from = 0) {
    std::vector<std::string> out;
    auto events = sink_->events();
    for (size_t i = from; i < events.size(); ++i) {
      Json e = Json::parse(events[i].substr(events[i].find(' ') + 1));
      std::ostringstream line;
      line << e["platform"].get<std::string>() << " " << e["stage"].get<std::string>() << " "
           << e["fraction"].get<double>();
      out.push_back(line.str());
    }
    return out;
  }
  bool connected() { return stored(key_).has_value(); }

  std::string token_ = "platform-secret-token";
  std::string key_;
};

}  // namespace tovu::testing
