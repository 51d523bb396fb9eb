#include "command/stopped_jobs.hpp"

#include <gtest/gtest.h>

#include <sys/syscall.h>

#include <chrono>
#include <filesystem>

#include "lib/child_process.hpp"
#include "support/temp_env.hpp"

namespace tovu {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class StoppedJobs : public testing::TempEnvTest {
 protected:
  // A process that holds each file made and locked, as a job holds its partial files and
  // claims, until it is killed.
  ChildProcess holding(const std::vector<fs::path>& files) {
    std::string script;
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string fd = std::to_string(3 + i);
      script += "exec " + fd + ">'" + files[i].string() + "' && flock " + fd + " && ";
    }
    ChildSpec spec;
    spec.argv = {"/bin/sh", "-c", script + "echo locked && exec sleep 60"};
    spec.stderr_mode = OutputMode::Null;
    spec.die_with_parent = true;
    ChildProcess child = ChildProcess::start(spec);
    UniqueFd said = child.take_stdout();
    EXPECT_EQ(LineReader(said.get()).next(), "locked");
    return child;
  }
};

// The window hands what a stopped job left to `tovu-desktop clear-after-job` as it ends: it
// waits while the job's process lives, then removes the job's entries once it has ended, and
// never an entry a live job holds or one that is not a job's.
TEST_F(StoppedJobs, WhatAJobLeftGoesOnceItHasEndedAndNotBefore) {
  const fs::path folder = out() / "Trip" / "Highlight cut";
  fs::create_directories(folder);
  const fs::path partial = folder / ".tovu-partial-4242-abcdef-Trip.mp4";
  const fs::path claim = folder / ".tovu-partial-claim-Trip.mp4";
  const fs::path theirs = folder / ".tovu-partial-claim-Trip (2).mp4";
  const fs::path made = folder / "Beach.mp4";
  testing::write_file(made, "made");
  ChildProcess job = holding({partial, claim});
  ChildProcess other_job = holding({theirs});
  UniqueFd ended(static_cast<int>(::syscall(SYS_pidfd_open, job.pid(), 0)));
  ASSERT_TRUE(ended);

  ChildSpec spec;
  spec.argv = {TOVU_DESKTOP_EXE, "clear-after-job", partial.string(), claim.string(),
               theirs.string(), made.string()};
  spec.stdin_fd = ended.get();
  ChildProcess clearing = ChildProcess::start(spec);
  EXPECT_FALSE(clearing.wait_for(500ms)) << "it did not wait for the job to end";
  EXPECT_TRUE(fs::exists(partial) && fs::exists(claim));
  job.kill_group();
  auto status = clearing.wait_for(10s);
  ASSERT_TRUE(status) << "it never saw the job end";
  EXPECT_TRUE(status->success());
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_FALSE(fs::exists(claim));
  EXPECT_TRUE(fs::exists(theirs));
  EXPECT_EQ(testing::read_file(made), "made");
  other_job.kill_group();

  // Without the job's process descriptor it refuses, and removes nothing.
  testing::write_file(partial, "");
  spec.argv = {TOVU_DESKTOP_EXE, "clear-after-job", partial.string()};
  spec.stdin_fd = -1;
  EXPECT_EQ(run_to_end(spec, 10s).status.code, 2);
  EXPECT_TRUE(fs::exists(partial));
}

}  // namespace
}  // namespace tovu
