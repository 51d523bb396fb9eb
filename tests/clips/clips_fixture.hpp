#pragma once
// The clips commands through the real dispatcher, with a work folder of their own.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "clips/commands.hpp"
#include "support/command_fixture.hpp"
#include "support/recording_grants.hpp"

namespace tovu::testing {

inline constexpr const char* kHash = "abc123";

class ClipsTest : public Commands {
 protected:
  void SetUp() override {
    Commands::SetUp();
    app_.grants = grants_;
    register_clips_commands(app_.dispatcher);
  }
  fs::path clips_file(const std::string& hash = kHash) const {
    return work() / "clips" / (hash + ".json");
  }
  void put_clips(const std::string& text, const std::string& hash = kHash) {
    write_file(clips_file(hash), text);
  }
  std::string stored(const std::string& hash = kHash) const { return read_file(clips_file(hash)); }
  Json stored_json(const std::string& hash = kHash) const { return Json::parse(stored(hash)); }
  // The answer of a command that must succeed.
  Json ok(const std::string& name, const Json& args) {
    Answer a = call(name, args);
    EXPECT_TRUE(a.ok) << name << " " << args << ": " << a.error;
    return a.reply.json;
  }
  std::shared_ptr<RecordingGrants> grants_ = std::make_shared<RecordingGrants>();
};

// The text with the time stamp of every edit replaced by NOW.
inline std::string without_now(const std::string& text) {
  static const std::regex stamp(R"("edited_at": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+00:00")");
  return std::regex_replace(text, stamp, R"("edited_at": "NOW")");
}

}  // namespace tovu::testing
