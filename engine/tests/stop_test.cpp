// Stopping the engine: a kill of its group or a SIGTERM mid-job leaves no file under a final
// name and no half-written rows; the fail knob ends a job with its error line and code.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "engine_test.hpp"
#include "lib/child_process.hpp"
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
    if (fs::exists(work() / "tovu.db")) {
      EXPECT_EQ(count("SELECT COUNT(*) FROM runs"), 0);
      EXPECT_EQ(count("SELECT COUNT(*) FROM segments"), 0);
    }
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

TEST_F(Stop, OldPartialFilesAreClearedAtStart) {
  fs::path cuts = out() / "Trip" / "Highlight cut";
  fs::create_directories(cuts);
  tovu::testing::write_file(cuts / ".tovu-partial-1-old.mp4", "x");
  tovu::testing::write_file(cuts / ".tovu-partial-1-fresh.mp4", "x");
  tovu::testing::write_file(cuts / "Trip.mp4", "x");
  auto two_hours_ago = fs::file_time_type::clock::now() - std::chrono::hours(2);
  fs::last_write_time(cuts / ".tovu-partial-1-old.mp4", two_hours_ago);
  ASSERT_EQ(run_engine({"share"}).status, 0);
  EXPECT_FALSE(fs::exists(cuts / ".tovu-partial-1-old.mp4"));
  EXPECT_TRUE(fs::exists(cuts / ".tovu-partial-1-fresh.mp4"));  // may belong to a running job
  EXPECT_TRUE(fs::exists(cuts / "Trip.mp4"));
}

}  // namespace
}  // namespace tovu::standin::testing
