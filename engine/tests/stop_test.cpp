// Stopping the engine: a kill of its group or a SIGTERM mid-job leaves no file under a final
// name and no half-written rows; the fail knob ends a job with its error line and code.
#include <fcntl.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "engine_test.hpp"
#include "lib/child_process.hpp"
#include "support/fuse_mount.hpp"
#include "support/other_account.hpp"
#include "support/temp_env.hpp"

namespace tovu::standin::testing {
namespace {

class Stop : public EngineTest {
 protected:
  // Starts `process` in a group of its own and reads its lines until one has `stage`.
  ChildProcess start_until(const std::string& stage) {
    ChildSpec spec;
    spec.argv = {TOVU_STANDIN_EXE,
                 "process",
                 fixture("talk.mp4").string(),
                 "--project-folder",
                 "--no-draft",
                 "--duration",
                 "8s",
                 "--prefer",
                 "auto",
                 "--stills",
                 "3"};
    spec.own_process_group = true;
    spec.stderr_mode = OutputMode::Null;
    ChildProcess child = ChildProcess::start(spec);
    stdout_ = child.take_stdout();
    LineReader reader(stdout_.get());
    while (auto line = reader.next()) {
      Json value = Json::parse(*line, nullptr, false);
      if (!value.is_discarded() && value.is_object() && value.value("stage", "") == stage) break;
    }
    return child;
  }

  std::vector<std::string> files_under(const fs::path& root) {
    std::vector<std::string> names;
    if (!fs::exists(root)) return names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // Any process still running whose command line names this test's folders.
  bool leftover_process() {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::string cmdline = tovu::testing::read_file(entry.path() / "cmdline");
      if (cmdline.find(root().string()) != std::string::npos) return true;
    }
    return false;
  }

  UniqueFd stdout_;
};

struct StopCase {
  const char* knob;  // which knob holds the job
  const char* value;
  const char* stage;  // the line to wait for
  int signal;
  bool group;  // kill the whole group, as the app does
};

TEST_F(Stop, KilledMidJobLeavesNoFinalFilesAndNoRows) {
  const StopCase cases[] = {
      {"TOVU_STANDIN_HANG", "process@stills", "stills", SIGKILL, true},
      {"TOVU_STANDIN_HANG", "process@stills", "stills", SIGTERM, false},
      // Slowed down so the kill lands while ffmpeg renders the cut.
      {"TOVU_STANDIN_DELAY_MS", "400", "assemble", SIGKILL, true},
      {"TOVU_STANDIN_DELAY_MS", "400", "assemble", SIGTERM, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.knob) + " " + c.stage + " signal " + std::to_string(c.signal));
    fs::remove_all(out());
    fs::remove_all(work());
    env_.unset("TOVU_STANDIN_HANG");
    env_.unset("TOVU_STANDIN_DELAY_MS");
    env_.set(c.knob, c.value);
    ChildProcess child = start_until(c.stage);
    if (c.group) {
      ::kill(-child.pid(), c.signal);
    } else {
      ::kill(child.pid(), c.signal);
    }
    ExitStatus status = child.wait();
    if (c.signal == SIGTERM) {
      EXPECT_EQ(status.code, 143);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(leftover_process());
    for (const auto& name : files_under(out())) {
      EXPECT_EQ(name.rfind(".tovu-partial-", 0), 0u) << name << " has a final name";
      if (c.signal == SIGTERM) ADD_FAILURE() << name << " left behind after SIGTERM";
    }
    // A stop takes away the folders the job made, as a failure does.
    if (c.signal == SIGTERM)
      EXPECT_EQ(tovu::testing::tree_of(out()), std::set<std::string>{}) << "folders left behind";
    if (fs::exists(work() / "tovu.db")) {
      EXPECT_EQ(count("SELECT COUNT(*) FROM runs"), 0);
      EXPECT_EQ(count("SELECT COUNT(*) FROM segments"), 0);
    }
  }
}

// A stop that lands as the job ends, once its files are in place and before its rows name
// them, leaves none of them: a highlight and stills that no run names would be listed nowhere,
// deleted with nothing and take the project's names from every later run. The job is stopped
// as the app stops it: its group asked to stop, then killed once the app's grace of 2 s is over.
// Another holds the database the rows go to: a writer from before the cut is rendered (the job
// waits for it at its first row), or a reader that the job's commit of its rows waits out, the
// stop landing during that wait.
TEST_F(Stop, AStopOnceTheFilesAreInPlaceLeavesNoFileNoRowNames) {
  struct Hold {
    const char* what;
    const char* begin;
    bool until_committing;  // the stop waits until the job's commit waits for the reader
  };
  const Hold holds[] = {{"a writer", "BEGIN IMMEDIATE", false},
                        {"a reader", "BEGIN; SELECT COUNT(*) FROM sqlite_master", true}};
  for (const Hold& hold : holds) {
    SCOPED_TRACE(hold.what);
    fs::remove_all(out());
    fs::remove_all(work());
    ChildProcess child = start_until("assemble");
    UniqueFd db;
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open((work() / "tovu.db").c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, hold.begin, nullptr, nullptr, nullptr), SQLITE_OK);
    const fs::path cut = out() / "talk" / "Highlight cut" / "talk.mp4";
    const fs::path still = out() / "talk" / "Stills" / "talk_still1.jpg";
    while ((!fs::exists(cut) || !fs::exists(still)) && !child.try_wait())
      std::this_thread::yield();
    ASSERT_TRUE(fs::exists(cut) && fs::exists(still)) << "the job ended before its files were in place";
    if (hold.until_committing) {
      // A commit waiting for readers to finish holds the database's pending byte for writing
      // (SQLite's file locks): the job is there once another process holds it so. The file is
      // kept open until the reader is done: closing any descriptor of it would drop the
      // reader's lock, which is this process's.
      db = UniqueFd(::open((work() / "tovu.db").c_str(), O_RDONLY | O_CLOEXEC));
      ASSERT_TRUE(db);
      auto committing = [&] {
        struct flock pending {};
        pending.l_type = F_WRLCK;
        pending.l_whence = SEEK_SET;
        pending.l_start = 0x40000000;  // where SQLite keeps its pending lock
        pending.l_len = 1;
        return ::fcntl(db.get(), F_GETLK, &pending) == 0 && pending.l_type == F_WRLCK;
      };
      while (!committing() && !child.try_wait()) std::this_thread::yield();
    }
    ExitStatus status = child.stop_group(std::chrono::milliseconds(2000));
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(status.code, 143);
    EXPECT_EQ(files_under(out()), std::vector<std::string>{}) << "files no run names were left";
    EXPECT_EQ(count("SELECT COUNT(*) FROM runs"), 0);
  }
}

TEST_F(Stop, FailKnobEndsWithTheErrorLineAndCode) {
  env_.set("TOVU_STANDIN_FAIL", "process@select:7");
  EngineRun run =
      run_engine({"process", fixture("short.mp4").string(), "--project-folder", "--no-draft",
                  "--duration", "auto", "--prefer", "auto", "--stills", "1"});
  EXPECT_EQ(run.status, 7);
  ASSERT_FALSE(run.progress.empty());
  EXPECT_EQ(run.progress.back()["stage"], "error");
  EXPECT_TRUE(run.progress.back()["message"].is_string());
  EXPECT_EQ(count("SELECT COUNT(*) FROM runs"), 0);
  // The knob names one subcommand: others run on.
  EXPECT_EQ(run_engine({"share"}).status, 0);
}

TEST_F(Stop, MissingToolsAndAnUnusableDatabaseHaveTheirCodes) {
  fs::path talk = fixture("short.mp4");
  std::vector<std::string> args = {
      "process",  talk.string(), "--project-folder", "--no-draft", "--duration", "auto",
      "--prefer", "auto",        "--stills",         "1"};
  {
    // No ffmpeg anywhere: exit 3, with the error line the app shows.
    tovu::testing::ScopedEnv env;
    env.set("PATH", (root() / "empty").string());
    EngineRun run = run_engine(args);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.progress.back()["stage"], "error");
  }
  fs::create_directories(work());
  tovu::testing::write_file(work() / "tovu.db", std::string(4096, 'x'));
  EXPECT_EQ(run_engine(args).status, 5);
}

// What a dead job left in a folder of the output (its partial render and its claim of a name,
// locked by no one) goes with the next job that writes in that folder, whatever its age, and the
// name is free again; a running job's (locked) stays. A job that writes nothing there never
// looks at the output folder. A dead job's scratch folder in the cache goes with the next job of
// any kind, one that makes no scratch folder too; a running job's stays.
TEST_F(Stop, WhatADeadJobLeftGoesWithTheNextJobWritingThere) {
  const fs::path cuts = out() / "Trip" / "Highlight cut";
  fs::create_directories(cuts);
  const fs::path dead_partial = cuts / ".tovu-partial-1-abcdef-Trip.mp4";
  const fs::path dead_claim = cuts / ".tovu-partial-claim-Trip.mp4";
  const fs::path live_partial = cuts / ".tovu-partial-2-abcdef-Other.mp4";
  for (const fs::path& p : {dead_partial, dead_claim, live_partial})
    tovu::testing::write_file(p, std::string(4096, 'x'));
  UniqueFd live(::open(live_partial.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(live);
  ASSERT_EQ(::flock(live.get(), LOCK_EX), 0);
  // The scratch folders in the cache of a job killed with the app, and of one running.
  const fs::path dead_scratch = work() / "cache" / ".tovu-partial-1-scratch1";
  const fs::path live_scratch = work() / "cache" / ".tovu-partial-2-scratch1";
  for (const fs::path& p : {dead_scratch, live_scratch})
    tovu::testing::write_file(p / "frames.gray", std::string(4096, 'x'));
  UniqueFd live_scratch_held(::open(live_scratch.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(live_scratch_held);
  ASSERT_EQ(::flock(live_scratch_held.get(), LOCK_EX), 0);
  const auto before = tovu::testing::tree_of(out());

  ASSERT_EQ(run_engine({"share"}).status, 0);
  EXPECT_EQ(tovu::testing::tree_of(out()), before);
  EXPECT_FALSE(fs::exists(dead_scratch));
  EXPECT_TRUE(fs::exists(live_scratch / "frames.gray"));

  EngineRun run = run_engine({"process", fixture("talk.mp4").string(), "--project-folder",
                              "--no-draft", "--duration", "6s", "--prefer", "auto", "--stills",
                              "1", "--project-name", "Trip"});
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(query("SELECT cut_path FROM runs"), (cuts / "Trip.mp4").string());
  EXPECT_FALSE(fs::exists(dead_partial));
  EXPECT_FALSE(fs::exists(dead_claim));
  EXPECT_TRUE(fs::exists(live_partial));
  EXPECT_TRUE(fs::exists(live_scratch / "frames.gray"));
}

// A job that has run for hours (a long recording's analysis) keeps what it holds: the sweep of
// old leftovers in the work folder at the start of every other job passes over what a live job
// locks, however long ago it was last written, and removes only what a dead job left there.
TEST_F(Stop, ALongRunningJobsFilesOutlastTheSweepOfOldLeftovers) {
  const fs::path live_scratch = work() / "cache" / ".tovu-partial-2-scratch1";
  const fs::path dead_scratch = work() / "cache" / ".tovu-partial-1-scratch1";
  const fs::path live_claim = work() / "clips" / ".tovu-partial-claim-talk.json";
  const fs::path dead_claim = work() / "clips" / ".tovu-partial-claim-short.json";
  for (const fs::path& p : {live_scratch / "frames.gray", dead_scratch / "frames.gray"})
    tovu::testing::write_file(p, std::string(4096, 'x'));
  for (const fs::path& p : {live_claim, dead_claim}) tovu::testing::write_file(p, "");
  std::vector<UniqueFd> held;
  for (const fs::path& p : {live_scratch, live_claim}) {
    held.emplace_back(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(held.back());
    ASSERT_EQ(::flock(held.back().get(), LOCK_EX), 0);
  }
  const auto hours_ago = fs::file_time_type::clock::now() - std::chrono::hours(3);
  for (const fs::path& p : {live_scratch, dead_scratch, live_claim, dead_claim})
    fs::last_write_time(p, hours_ago);

  ASSERT_EQ(run_engine({"prepare", fixture("short.mp4").string()}).status, 0);
  EXPECT_TRUE(fs::exists(live_scratch / "frames.gray"));
  EXPECT_TRUE(fs::exists(live_claim));
  EXPECT_FALSE(fs::exists(dead_scratch));
  EXPECT_FALSE(fs::exists(dead_claim));
}

// A job that writes nothing in the output folder (a preview, a share list) never looks at it:
// an output folder on a drive that has stopped answering holds up none of them.
TEST_F(Stop, AJobNotWritingToTheOutputFolderNeverWaitsForItsDrive) {
  std::string why;
  auto drive = tovu::testing::StoppableDrive::mount(root() / "nas-disk", root() / "nas", why);
  if (!drive) GTEST_SKIP() << why;
  fs::create_directories(root() / "nas" / "Tovu" / "Trip" / "Highlight cut");
  env_.set("TOVU_OUTPUT_DIR", (root() / "nas" / "Tovu").string());
  drive->stop();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"prepare", fixture("short.mp4").string()},
        std::vector<std::string>{"share"}}) {
    SCOPED_TRACE(args[0]);
    ChildSpec spec;
    spec.argv = {TOVU_STANDIN_EXE};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.own_process_group = true;
    spec.stdout_mode = spec.stderr_mode = OutputMode::Null;
    ChildProcess job = ChildProcess::start(spec);
    auto status = job.wait_for(std::chrono::seconds(120));
    if (!status) {
      drive->resume();
      job.kill_group();
    }
    ASSERT_TRUE(status) << "the job waited for the output folder's drive";
    EXPECT_EQ(status->code, 0);
  }
}

}  // namespace
}  // namespace tovu::standin::testing
