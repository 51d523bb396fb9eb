#pragma once
// The proposal and set commands called through the real dispatcher on an engine database in
// the work folder, with helpers that add proposals and labels.
#include <gtest/gtest.h>

#include <memory>

#include "command/app.hpp"
#include "sets/commands.hpp"
#include "support/db_fixture.hpp"
#include "support/temp_env.hpp"

namespace tovu::testing {

class SetsCommands : public TempEnvTest {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    register_sets_commands(app_.dispatcher);
  }
  TestDb& data() {
    if (!data_) data_ = std::make_unique<TestDb>(work());
    return *data_;
  }
  Answer call(const std::string& name, const Json& args = Json::object()) {
    CallContext context{app_, nullptr, nullptr, name};
    return run_command(*app_.dispatcher.find(name), context, args);
  }
  Json ok(const std::string& name, const Json& args = Json::object()) {
    Answer a = call(name, args);
    EXPECT_TRUE(a.ok) << name << ": " << a.error;
    return a.reply.json;
  }
  // A proposal of the video at /videos/<hash>.mp4; `values` add further columns.
  void add_proposal(const std::string& hash, const std::string& batch, int64_t ordinal,
                    int64_t start_ms, int64_t end_ms, const Row& values = {}) {
    Row row = {{"file_hash", hash},    {"source_file", "/videos/" + hash + ".mp4"},
               {"batch", batch},       {"ordinal", ordinal},
               {"start_ms", start_ms}, {"end_ms", end_ms},
               {"created_at", "t"}};
    row.insert(row.end(), values.begin(), values.end());
    data().insert("proposals", row);
  }
  void add_label(const std::string& hash, int64_t start_ms, int64_t end_ms,
                 const std::string& kind = "positive") {
    data().insert("labels", {{"file_hash", hash},
                             {"source_file", "x"},
                             {"start_ms", start_ms},
                             {"end_ms", end_ms},
                             {"kind", kind},
                             {"created_at", "t"}});
  }

  App app_;
  std::unique_ptr<TestDb> data_;
};

}  // namespace tovu::testing
