#include <gtest/gtest.h>

#include <algorithm>

#include "support/processes.hpp"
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

// Hostile argument text ends in one sentence of our own, never a crash or parser internals.
TEST_F(CallCli, DeepBrokenOrNulArgumentsEndInASentence) {
  const std::string deep = std::string(50000, '[') + std::string(50000, ']');
  for (const std::string& text :
       {"{\"zz\":" + deep + "}", std::string("{"), std::string("{\"a\":\"\xFF\"}"),
        std::string(R"({"a":"\udc00"})"), std::string(R"({"path":"/a\u0000.mp4"})")}) {
    auto r = run_process({TOVU_DESKTOP_EXE, "call", "about_this_tovu", text});
    EXPECT_EQ(r.status, 1) << text.substr(0, 30);
    EXPECT_EQ(r.err.rfind("The arguments of \u201Cabout_this_tovu\u201D ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find("json"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

// The modes the window starts on its own, started by hand with wrong or hostile arguments,
// end in one sentence.
TEST_F(CallCli, TheWindowsOwnModesStartedByHandEndInASentence) {
  const std::string deep = std::string(50000, '[') + std::string(50000, ']');
  for (const auto& args : std::vector<std::vector<std::string>>{
           {TOVU_DESKTOP_EXE, "--open-dialog"},
           {TOVU_DESKTOP_EXE, "--open-dialog", "{not json", "1", "0,0,10,10", "light"},
           {TOVU_DESKTOP_EXE, "--open-dialog", deep, "1", "0,0,10,10", "light"},
           {TOVU_DESKTOP_EXE, "--open-dialog", R"({"directory":"yes"})", "-1", "x", "\xFF"},
           {TOVU_DESKTOP_EXE, "clear-after-job"},
           {TOVU_DESKTOP_EXE, "clear-after-job", "../.tovu-partial-x"}}) {
    auto r = run_process(args);
    EXPECT_EQ(r.status, 2) << args[1] << " " << args.size();
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// A settings write killed partway leaves its temporary file; the next start removes it. The
// clips folders are left to the window's start (SetupStep).
TEST_F(CallCli, StartRemovesTemporaryFilesOfKilledWriters) {
  const std::string dead = std::to_string(testing::ended_process_id());
  const std::filesystem::path leftover = work() / ("settings.json.part-" + dead + "-1");
  const std::filesystem::path clips = work() / "clips" / ("ab.json.editing-" + dead);
  testing::write_file(leftover, "{\"onboar");
  testing::write_file(clips, "{\"clips\"");
  auto r = run_process({TOVU_DESKTOP_EXE, "call", "settings"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(std::filesystem::exists(leftover));
  EXPECT_TRUE(std::filesystem::exists(clips));
}

// libcurl and ICU, with everything they bring, are opened only by the commands that use
// them: a command that needs neither never loads them.
TEST_F(CallCli, ACommandWithoutNetworkOrUnicodeLoadsNeitherLibrary) {
  env_.set("LD_DEBUG", "libs");
  for (const char* command : {"settings", "about_this_tovu"}) {
    auto r = run_process({TOVU_DESKTOP_EXE, "call", command});
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_NE(r.err.find("calling init:"), std::string::npos) << "the loader said nothing";
    EXPECT_EQ(r.err.find("libcurl"), std::string::npos) << command;
    EXPECT_EQ(r.err.find("libicu"), std::string::npos) << command;
  }
}

}  // namespace
}  // namespace tovu
