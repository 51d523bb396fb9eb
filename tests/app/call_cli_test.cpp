#include <gtest/gtest.h>

#include "support/temp_env.hpp"

namespace tovu {
namespace {

using testing::run_process;

class CallCli : public testing::TempEnvTest {};

TEST_F(CallCli, UnknownNamesAndBadJsonExitOneWithASentence) {
  for (auto args : std::vector<std::vector<std::string>>{
           {TOVU_DESKTOP_EXE, "call", "Settings", "{}"},
           {TOVU_DESKTOP_EXE, "call", "no_such_command", "{}"},
           {TOVU_DESKTOP_EXE, "call", "settings", "{not json"},
           {TOVU_DESKTOP_EXE, "call", "settings", "[1]"}}) {
    auto r = run_process(args);
    EXPECT_EQ(r.status, 1) << args[2];
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace tovu
