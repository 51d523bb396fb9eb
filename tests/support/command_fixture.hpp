/*
 * Gives tests a base class that registers the run and media commands and then calls them by name.
 */
#pragma once
// Commands called through the real dispatcher, with the engine's environment of EngineTest.
#include <string>

#include "command/app.hpp"
#include "media/commands.hpp"
#include "run/commands.hpp"
#include "support/engine_fixture.hpp"

namespace tovu::testing {

class Commands : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    register_run_commands(app_.dispatcher);
    register_media_commands(app_.dispatcher);
  }
  Answer call(const std::string& name, const Json& args) {
    // The name must belong to a registered command, since the result of find is used directly.
    CallContext context{app_, sink_, nullptr, name};
    return run_command(*app_.dispatcher.find(name), context, args);
  }
  std::string error(const std::string& name, const Json& args) {
    Answer a = call(name, args);
    // A command that unexpectedly succeeds is recorded as a failure, but the test carries on.
    EXPECT_FALSE(a.ok) << name << " " << args;
    return a.error;
  }
  void settings(const std::string& json) { write_file(work() / "settings.json", json); }
};

}  // namespace tovu::testing
