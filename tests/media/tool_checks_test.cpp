#include "media/tool_checks.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "lib/files.hpp"

#include "support/processes.hpp"
#include "support/temp_env.hpp"

namespace tovu {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ToolChecksTest : public testing::TempEnvTest {
 protected:
  void write_program(const fs::path& path, const std::string& script) {
    testing::write_file(path, "#!/bin/sh\n" + script);
    fs::permissions(path, fs::perms::owner_all);
  }
  // A check that counts its runs and passes when the program is named in `working`.
  ToolChecks::Check counting() {
    return [this](const fs::path& program) -> std::optional<std::string> {
      ++runs_;
      auto file = program_file(program);
      if (file && file->size == passing_size_) return std::nullopt;
      return std::string("exited with status 1");
    };
  }
  fs::path store() const { return root() / "cache" / "tool-checks.json"; }
  int runs_ = 0;
  uint64_t passing_size_ = 0;
};

TEST_F(ToolChecksTest, ProgramFileFollowsPathAsTheProgramSearchDoes) {
  fs::path first = root() / "first", second = root() / "second";
  write_program(second / "tool", "exit 0\n");
  testing::write_file(first / "tool", "not executable");
  env_.set("PATH", first.string() + ":" + second.string());
  auto found = program_file("tool");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, (second / "tool").string());

  write_program(first / "tool", "exit 0\n");  // now executable: it comes first
  EXPECT_EQ(program_file("tool")->path, (first / "tool").string());
  EXPECT_EQ(program_file(second / "tool")->path, (second / "tool").string());
  EXPECT_FALSE(program_file("no-such-tool"));
  EXPECT_FALSE(program_file(root()));  // a folder is no program
}

// A Tovu killed while it records a pass (here by the file size limit, as by kill -9) leaves
// nothing beside the record once the next pass is recorded.
TEST_F(ToolChecksTest, WhatAKilledRecordLeftGoesWithTheNextOne) {
  fs::path tools = root() / "tools";
  write_program(tools / "ffprobe", "exit 0\n");
  write_program(tools / "ffmpeg", "exit 0\n\n");
  env_.set("PATH", tools.string());
  fs::create_directories(store().parent_path());
  ASSERT_TRUE(testing::killed_writing_past(1, [&] {
    ToolChecks(store(), 0ms).works("ffprobe", [](const fs::path&) { return std::nullopt; });
  })) << "the write was not cut short";

  EXPECT_TRUE(ToolChecks(store(), 0ms).works("ffmpeg", [](const fs::path&) { return std::nullopt; }));
  std::set<std::string> there;
  for (const auto& entry : fs::directory_iterator(store().parent_path()))
    there.insert(entry.path().filename());
  EXPECT_EQ(there, (std::set<std::string>{"tool-checks.json", "tool-checks.json.lock"}));
}

TEST_F(ToolChecksTest, APassIsRememberedAcrossProcessesUntilTheFileChanges) {
  fs::path tools = root() / "tools";
  write_program(tools / "ffprobe", "exit 0\n");
  env_.set("PATH", tools.string());
  passing_size_ = fs::file_size(tools / "ffprobe");

  ToolChecks checks(store(), 0ms);
  EXPECT_TRUE(checks.works("ffprobe", counting()));
  EXPECT_TRUE(checks.works("ffprobe", counting()));
  EXPECT_EQ(runs_, 1);
  // Another process reads what this one found.
  ToolChecks later(store(), 0ms);
  EXPECT_TRUE(later.works("ffprobe", counting()));
  EXPECT_EQ(runs_, 1);

  // Replaced by a program that fails: checked again, and the failure is not remembered.
  write_program(tools / "ffprobe", "echo broken >&2; exit 1\n");
  EXPECT_FALSE(later.works("ffprobe", counting()));
  EXPECT_FALSE(later.works("ffprobe", counting()));
  EXPECT_EQ(runs_, 3);

  // Another ffprobe earlier on PATH is another program.
  write_program(tools / "ffprobe", "exit 0\n");
  fs::path earlier = root() / "earlier";
  write_program(earlier / "ffprobe", "exit 0\n");
  env_.set("PATH", earlier.string() + ":" + tools.string());
  EXPECT_TRUE(later.works("ffprobe", counting()));
  EXPECT_EQ(runs_, 4);
}

TEST_F(ToolChecksTest, APassRememberedWhileAnotherProcessWritesTheStoreIsKeptBesideItsPass) {
  fs::path tools = root() / "tools", others = root() / "others";
  write_program(tools / "ffprobe", "exit 0\n");
  write_program(others / "ffmpeg", "exit 0\n");
  passing_size_ = fs::file_size(tools / "ffprobe");
  ASSERT_EQ(fs::file_size(others / "ffmpeg"), passing_size_);
  // What another process found, as it will write it.
  fs::path elsewhere = root() / "elsewhere.json";
  ASSERT_TRUE(ToolChecks(elsewhere, 0ms).works(others / "ffmpeg", counting()));
  const std::string theirs = testing::read_file(elsewhere);

  // That process holds the store's lock for a moment, then writes what it found.
  fs::create_directories(store().parent_path());
  std::string error;
  std::optional<FileLock> held = FileLock::acquire(lock_path_for(store()), error);
  ASSERT_TRUE(held) << error;
  ToolChecks checks(store(), 0ms);
  std::thread mine([&] { EXPECT_TRUE(checks.works(tools / "ffprobe", counting())); });
  std::this_thread::sleep_for(300ms);
  testing::write_file(store(), theirs);
  held.reset();
  mine.join();

  runs_ = 0;
  ToolChecks later(store(), 0ms);
  EXPECT_TRUE(later.works(others / "ffmpeg", counting()));
  EXPECT_TRUE(later.works(tools / "ffprobe", counting()));
  EXPECT_EQ(runs_, 0) << testing::read_file(store());
}

TEST_F(ToolChecksTest, AFreshFileOrAnUnreadableStoreIsCheckedEveryTime) {
  fs::path tool = root() / "tool";
  write_program(tool, "exit 0\n");
  passing_size_ = fs::file_size(tool);
  // Changed within the last minute: its stamps could still stay put through another change.
  ToolChecks fresh(store(), 60s);
  EXPECT_TRUE(fresh.works(tool, counting()));
  EXPECT_TRUE(fresh.works(tool, counting()));
  EXPECT_EQ(runs_, 2);
  EXPECT_FALSE(fs::exists(store()));

  for (const char* text : {"{", "[]", "{\"passed\":[{\"path\":3}]}", "\xff"}) {
    testing::write_file(store(), text);
    ToolChecks checks(store(), 0ms);
    runs_ = 0;
    EXPECT_TRUE(checks.works(tool, counting())) << text;
    EXPECT_TRUE(checks.works(tool, counting())) << text;
    EXPECT_EQ(runs_, 1) << text;
  }
}

}  // namespace
}  // namespace tovu
