#pragma once
// Cut commands called through the real dispatcher on an engine database in the work folder.
#include <gtest/gtest.h>

#include <memory>

#include "command/app.hpp"
#include "cuts/commands.hpp"
#include "support/db_fixture.hpp"
#include "support/temp_env.hpp"

namespace tovu::testing {

class CutCommands : public TempEnvTest {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    register_cuts_commands(app_.dispatcher);
  }
  // work()/tovu.db at `level`, made afresh.
  TestDb& make_db(int level = kNewestSchemaLevel) {
    data_.reset();
    std::filesystem::remove(work() / "tovu.db");
    data_ = std::make_unique<TestDb>(work(), level);
    return *data_;
  }
  TestDb& data() { return data_ ? *data_ : make_db(); }

  Answer call(const std::string& name, const Json& args) {
    CallContext context{app_, nullptr, nullptr, name};
    return run_command(*app_.dispatcher.find(name), context, args);
  }
  Json ok(const std::string& name, const Json& args) {
    Answer a = call(name, args);
    EXPECT_TRUE(a.ok) << name << " " << to_compact(args) << ": " << a.error;
    return a.reply.json;
  }
  std::string error(const std::string& name, const Json& args) {
    Answer a = call(name, args);
    EXPECT_FALSE(a.ok) << name << " " << to_compact(args);
    return a.error;
  }
  // One column of one segments row, -1 for NULL.
  int64_t moment(int64_t id, const std::string& column) {
    return data()
        .integer("SELECT " + column + " FROM segments WHERE id = " + std::to_string(id))
        .value_or(-1);
  }

  App app_;
  std::unique_ptr<TestDb> data_;
};

}  // namespace tovu::testing
