#include "run/engine_runner.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <future>
#include <optional>
#include <sstream>

#include "support/engine_fixture.hpp"
#include "support/fuse_mount.hpp"
#include "run/commands.hpp"
#include "run/engine_commands.hpp"
#include "run/engine_output.hpp"
#include "command/run_state.hpp"
#include "lib/child_process.hpp"

namespace tovu {
namespace {

using namespace std::chrono_literals;
using testing::gone_within;

// The script of a job that reports "<engine pid> <grandchild pid>" and then runs until killed.
const std::string kHang = "sleep 60 & echo \"$$ $!\"; wait";

std::string lines(int from, int to, const std::string& prefix, const std::string& to_fd = "") {
  std::string script;
  for (int i = from; i <= to; ++i)
    script += "echo '" + prefix + std::to_string(i) + "'" + to_fd + "; ";
  return script;
}

std::string joined(int from, int to, const std::string& prefix) {
  std::string text;
  for (int i = from; i <= to; ++i) text += (i == from ? "" : "\n") + prefix + std::to_string(i);
  return text;
}

// One job run on a thread of its own, the way a command task runs it.
struct RunningTest {
  std::shared_ptr<testing::RecordingSink> sink = std::make_shared<testing::RecordingSink>();
  std::future<RunOutcome> outcome;
  pid_t engine = 0;
  pid_t grandchild = 0;

  RunningTest(App& app, bool yieldable, bool background) {
    EngineJob job{app, sink, {kHang}, yieldable, background};
    outcome = std::async(std::launch::async, [job] { return run_engine(job); });
    std::istringstream pids(background ? "" : sink->wait_for_log());
    pids >> engine >> grandchild;
  }
};

class EngineRunner : public testing::EngineTest {
 protected:
  RunOutcome run(const std::string& script) { return run_engine(job(script)); }
  // The sentence of the job's refusal; its kind is kept in refusal_kind.
  std::string refusal(const EngineJob& job) {
    try {
      run_engine(job);
    } catch (const CommandError& e) {
      refusal_kind = e.kind;
      return e.what();
    }
    return "";
  }
  FailureKind refusal_kind = FailureKind::Other;
};

TEST_F(EngineRunner, OutcomeFromExitCodeAndTails) {
  struct Case {
    std::string script;
    bool ok;
    int code;
    std::optional<std::string> detail;
  };
  for (const auto& c : std::vector<Case>{
           {"echo working; echo noise >&2; exit 0", true, 0, std::nullopt},
           {"exit 3", false, 3, "Tovu stopped partway (code 3) without saying why."},
           {lines(1, 100, "out ") + "exit 1", false, 1, joined(41, 100, "out ")},
           {lines(1, 50, "err ", " >&2") + "echo >&2; exit 1", false, 1, ""},
           {"echo '  spaced  '; echo ' err ' >&2; exit 2", false, 2, "spaced\n\n err "},
           // The engine's last words on stderr, written just before it exits, are kept.
           {"echo '{\"stage\":\"x\"}'; printf 'fatal: no disk\\r\\n' >&2; exit 5", false, 5,
            "fatal: no disk"},
           {"kill -9 $$", false, 137, "Tovu stopped partway (code 137) without saying why."},
           // Killed from outside, as the out-of-memory killer does: its last log line is not why.
           {"echo 'probe: 12.0 s 320x240 audio'; echo 'warn' >&2; kill -9 $$", false, 137,
            "Tovu stopped partway (code 137) without saying why."},
           // The engine said why it stopped: its sentence is the answer, not the lines around it.
           {"echo '{\"stage\":\"error\",\"message\":\"The database is busy.\"}'; "
            "echo 'later log'; echo 'trace' >&2; exit 1",
            false, 1, "The database is busy."},
       }) {
    RunOutcome outcome = run(c.script);
    EXPECT_EQ(outcome.ok, c.ok) << c.script;
    EXPECT_EQ(outcome.code, c.code) << c.script;
    if (c.detail == "") {
      // 50 stderr lines and one blank: the last 40, the blank one counted.
      std::string expected;
      for (int i = 12; i <= 50; ++i) expected += "err " + std::to_string(i) + "\n";
      EXPECT_EQ(outcome.detail, expected) << c.script;
    } else {
      EXPECT_EQ(outcome.detail, c.detail) << c.script;
    }
  }
  EXPECT_EQ(to_compact(write_record(run("exit 0"))),
            R"({"ok":true,"code":0,"detail":null})");
  EXPECT_EQ(
      to_compact(write_record(run("exit 4"))),
      R"({"ok":false,"code":4,"detail":"Tovu stopped partway (code 4) without saying why."})");
}

TEST_F(EngineRunner, ProgressAndLogLinesBecomeEventsInOrderBeforeTheOutcome) {
  RunOutcome outcome = run(
      R"(echo '{"stage":"probe","source_file":"/v/a.mp4","fraction":1,"file_hash":"ab","message":null}'
echo '   '
echo '{"stage":"x","fraction":null}'
echo '{"fraction":0.5}'
echo '[1,2]'
echo '{"stage":"rank"} and more'
echo '{"stage":"a","stage":"b"}'
echo '{"stage":"done","extra":{"z":1,"a":[{"y":2,"b":3}]},"message":"ok","fraction":0.25}'
printf 'windows\r\n'
exit 1)");
  EXPECT_EQ(
      sink_->events(),
      (std::vector<std::string>{
          R"(tovu://progress {"stage":"probe","fraction":1.0,"file_hash":"ab","source_file":"/v/a.mp4"})",
          R"(tovu://progress {"stage":"x"})",
          R"(tovu://progress {"stage":"log","message":"{\"fraction\":0.5}"})",
          R"(tovu://progress {"stage":"log","message":"[1,2]"})",
          R"(tovu://progress {"stage":"log","message":"{\"stage\":\"rank\"} and more"})",
          R"(tovu://progress {"stage":"log","message":"{\"stage\":\"a\",\"stage\":\"b\"}"})",
          R"(tovu://progress {"stage":"done","fraction":0.25,"message":"ok","extra":{"a":[{"b":3,"y":2}],"z":1}})",
          R"(tovu://progress {"stage":"log","message":"windows"})"}));
  EXPECT_EQ(outcome.detail,
            "{\"fraction\":0.5}\n[1,2]\n{\"stage\":\"rank\"} and more\n"
            "{\"stage\":\"a\",\"stage\":\"b\"}\nwindows");
}

TEST_F(EngineRunner, InvalidUtf8IsShownWithReplacementsAndReadingGoesOn) {
  // Plenty written after the bad line: an engine whose pipe was closed would die of it.
  RunOutcome outcome =
      run("printf 'bad \\377 byte\\n'; printf 'err \\300\\n' >&2; i=0; "
          "while [ $i -lt 3000 ]; do echo \"line $i\"; i=$((i+1)); done; exit 0");
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.code, 0);
  auto events = sink_->events();
  ASSERT_EQ(events.size(), 3001u);
  EXPECT_EQ(events.front(),
            "tovu://progress {\"stage\":\"log\",\"message\":\"bad \xEF\xBF\xBD byte\"}");
  EXPECT_EQ(events.back(), R"(tovu://progress {"stage":"log","message":"line 2999"})");

  outcome = run("printf 'x\\377\\n' >&2; exit 1");
  EXPECT_EQ(outcome.detail, "x\xEF\xBF\xBD");
}

TEST_F(EngineRunner, BackgroundJobIsSilentLowPriorityAndKeepsItsTail) {
  const std::string script =
      "echo \"$TOVU_PROGRESS\"; read -r a b c d e f g h i j k l m n o p q r nice rest "
      "< /proc/self/stat; echo \"$nice\"; echo '{\"stage\":\"x\"}'; exit 1";
  RunOutcome background = run_engine(job(script, true, true));
  EXPECT_TRUE(sink_->events().empty());
  EXPECT_EQ(background.detail, "off\n" + std::to_string(std::min(testing::own_nice() + 10, 19)));
  RunOutcome foreground = run(script);
  EXPECT_EQ(foreground.detail, "json\n" + std::to_string(testing::own_nice()));
  EXPECT_EQ(sink_->events().size(), 3u);
}

TEST_F(EngineRunner, EngineGetsNoStdinAndItsOwnProcessGroup) {
  RunOutcome outcome =
      run("read -r a b c d pgrp rest < /proc/self/stat; test \"$pgrp\" = $$ || echo shared; "
          "cat; echo done; exit 1");
  EXPECT_EQ(outcome.detail, "done");
}

TEST_F(EngineRunner, OneJobAtATimeWithPreemptionByKind) {
  enum Kind { Foreground, Yieldable, Background };
  const char* names[] = {"foreground", "yieldable", "background"};
  // [running][new]: true when the new job pre-empts the running one.
  const bool preempts[3][3] = {{false, false, false}, {true, false, false}, {true, true, true}};
  for (int running = 0; running < 3; ++running) {
    for (int next = 0; next < 3; ++next) {
      SCOPED_TRACE(std::string(names[running]) + " running, " + names[next] + " asked");
      RunningTest first(app_, running != Foreground, running == Background);
      if (running == Background) {
        // A background job says nothing; wait until it is in the slot.
        for (int i = 0; i < 500; ++i) {
          bool in_slot =
              *app_.run_state->with_slot([](RunState::Slot& s) { return s.has_value(); });
          if (in_slot) break;
          std::this_thread::sleep_for(10ms);
        }
      }
      EngineJob second = job("exit 0", next != Foreground, next == Background);
      if (preempts[running][next]) {
        RunOutcome outcome = run_engine(second);
        EXPECT_TRUE(outcome.ok);
        RunOutcome yielded = first.outcome.get();
        EXPECT_FALSE(yielded.ok);
        EXPECT_EQ(yielded.code, std::nullopt);
        EXPECT_EQ(yielded.detail, "yielded");
      } else {
        EXPECT_EQ(refusal(second), "Tovu is already working on something.");
        EXPECT_EQ(refusal_kind, FailureKind::Busy);
        EXPECT_EQ(first.outcome.wait_for(300ms), std::future_status::timeout);
        EXPECT_TRUE(app_.run_state->cancel());
        EXPECT_EQ(first.outcome.get().detail, "cancelled");
      }
      if (first.engine) {
        EXPECT_TRUE(gone_within(first.engine, 2s));
        EXPECT_TRUE(gone_within(first.grandchild, 2s));
      }
    }
  }
}

// The window reads what the engine runs from these events, whoever started the job.
TEST_F(EngineRunner, TheWatcherIsToldWhatJobRunsAtEachChangeInOrder) {
  auto watcher = std::make_shared<testing::RecordingSink>();
  app_.run_state->watch(watcher);
  const std::string idle = R"(tovu://engine {"running":false})";
  const std::string foreground =
      R"(tovu://engine {"running":true,"yieldable":false,"background":false})";
  const std::string yieldable =
      R"(tovu://engine {"running":true,"yieldable":true,"background":false})";
  const std::string background =
      R"(tovu://engine {"running":true,"yieldable":true,"background":true})";

  EXPECT_TRUE(run("exit 0").ok);
  EXPECT_EQ(watcher->events(), (std::vector<std::string>{foreground, idle}));

  {
    // A job that gives way, pre-empted: the new job is told at once, the old one's end not.
    RunningTest first(app_, true, false);
    EXPECT_TRUE(run("exit 0").ok);
    EXPECT_EQ(first.outcome.get().detail, "yielded");
  }
  {
    RunningTest first(app_, false, false);
    EXPECT_TRUE(app_.run_state->cancel());
    EXPECT_EQ(first.outcome.get().detail, "cancelled");
  }
  EXPECT_EQ(refusal(job("exit 0", true, true)), "");
  EXPECT_EQ(watcher->events(), (std::vector<std::string>{foreground, idle, yieldable, foreground,
                                                         idle, foreground, idle, background, idle}));
}

// A job for one video (a remake of its highlight, a swap of its still, its run or its clips)
// names that video to the window, so that the page can say the work is this video's.
TEST_F(EngineRunner, AJobForOneVideoNamesItToTheWindow) {
  auto watcher = std::make_shared<testing::RecordingSink>();
  app_.run_state->watch(watcher);
  const std::string hash = "0123456789abcdef0123456789abcdef";
  CallContext call{app_, sink_, nullptr, "recut"};
  const ProjectHold held{nullptr, std::nullopt, hash};
  EXPECT_TRUE(run_job(call, {"exit 0"}, JobKind::Foreground, &held).ok);
  EXPECT_TRUE(run_job(call, {"exit 0"}, JobKind::Foreground, nullptr, hash).ok);
  EXPECT_TRUE(run_job(call, {"exit 0"}, JobKind::Yieldable).ok);
  const std::string named = R"(tovu://engine {"running":true,"yieldable":false,"background":false,"file_hash":")" + hash + R"("})";
  const std::string idle = R"(tovu://engine {"running":false})";
  EXPECT_EQ(watcher->events(),
            (std::vector<std::string>{named, idle, named, idle,
                                      R"(tovu://engine {"running":true,"yieldable":true,"background":false})", idle}));
}

// A window that loads while a job runs (a reload, or one started again) has heard no change yet:
// it asks what runs now and is told what the event would say.
TEST_F(EngineRunner, AWindowThatLoadsAsksWhatJobRunsNow) {
  register_run_commands(app_.dispatcher);
  auto engine_job = [&] {
    CallContext context{app_, std::make_shared<testing::RecordingSink>(), nullptr, "engine_job"};
    return run_command(*app_.dispatcher.find("engine_job"), context, Json::object()).reply.json;
  };
  EXPECT_EQ(engine_job(), Json({{"running", false}}));
  for (bool yieldable : {false, true}) {
    RunningTest first(app_, yieldable, false);
    EXPECT_EQ(engine_job(),
              Json({{"running", true}, {"yieldable", yieldable}, {"background", false}}));
    EXPECT_TRUE(app_.run_state->cancel());
    EXPECT_EQ(first.outcome.get().detail, "cancelled");
  }
  EXPECT_EQ(engine_job(), Json({{"running", false}}));
}

TEST_F(EngineRunner, CancelAndExitStopTheWholeTree) {
  EXPECT_FALSE(app_.run_state->cancel());
  for (bool at_exit : {false, true}) {
    RunningTest running(app_, false, false);
    ASSERT_GT(running.grandchild, 0);
    if (at_exit) {
      app_.run_state->stop_at_exit();
    } else {
      EXPECT_TRUE(app_.run_state->cancel());
    }
    RunOutcome outcome = running.outcome.get();
    EXPECT_EQ(to_compact(write_record(outcome)),
              R"({"ok":false,"code":null,"detail":"cancelled"})");
    EXPECT_TRUE(gone_within(running.engine, 2s));
    EXPECT_TRUE(gone_within(running.grandchild, 2s));
  }
  EXPECT_FALSE(app_.run_state->cancel());
}

// SIGTERM ends a process that watches exit signals with 128 + 15, and stops a running job's
// whole tree first. Each case runs in a forked copy of this process, which the signal ends.
TEST_F(EngineRunner, AnExitSignalStopsTheRunningJobBeforeTheProcessEnds) {
  for (bool with_job : {false, true}) {
    int pids[2];
    ASSERT_EQ(::pipe2(pids, O_CLOEXEC), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pids[0]);
      stop_running_job_on_exit_signals(app_.run_state);
      std::optional<RunningTest> running;
      if (with_job) running.emplace(app_, false, false);
      const std::string line = running ? std::to_string(running->engine) + " " +
                                             std::to_string(running->grandchild) + "\n"
                                       : "0 0\n";
      if (::write(pids[1], line.data(), line.size()) < 0) ::_exit(3);
      ::close(pids[1]);
      if (running) running->outcome.wait();
      for (;;) ::pause();
    }
    ::close(pids[1]);
    std::string line = read_all(pids[0]);
    ::close(pids[0]);
    std::istringstream read(line);
    pid_t engine = 0, grandchild = 0;
    read >> engine >> grandchild;
    if (with_job) ASSERT_GT(grandchild, 0) << line;
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
    if (with_job) {
      EXPECT_TRUE(gone_within(engine, 2s));
      EXPECT_TRUE(gone_within(grandchild, 2s));
    }
  }
}

// An engine killed while a file of its is open on a drive that stopped answering cannot end
// until the drive answers (exfat-fuse answers no close meanwhile). Each way of stopping it
// answers within a few seconds all the same, its job resolves, the next job runs, and once the
// drive answers the engine is reaped.
TEST_F(EngineRunner, AnEngineStuckOnAStoppedDriveHoldsUpNoStopAndIsReapedOnceItAnswers) {
  enum How { Cancel, Exit, Preemption, ProjectsStop };
  const char* names[] = {"cancel", "exit", "pre-emption", "the project's stop"};
  env_.set("PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");  // the drives' tools
  for (bool exfat : {true, false}) {
    for (How how : {Cancel, Exit, Preemption, ProjectsStop}) {
      if (!exfat && how != Cancel) continue;  // bindfs answers a close: one case shows it
      SCOPED_TRACE(std::string(exfat ? "exFAT, " : "bindfs, ") + names[how]);
      std::string why;
      const auto at = root() / (std::string("drive-") + names[how][0] + (exfat ? "x" : "b"));
      auto drive = exfat ? testing::StoppableDrive::exfat(at, why)
                         : testing::StoppableDrive::mount(root() / "from", at, why);
      if (!drive) GTEST_SKIP() << why;
      // Its output open on the drive, and its pid said, it waits to be stopped.
      EngineJob held = job("exec 3>'" + (at / "clip.part").string() + "'; echo $$; exec sleep 60",
                           how == Preemption);
      held.project = "p";
      std::future<RunOutcome> first, next;
      std::future<std::optional<RunOutcome>> stopped;
      // Whatever fails, the drive answers again before the futures are waited for.
      struct Resumed {
        testing::StoppableDrive& drive;
        ~Resumed() { drive.resume(); }
      } resumed{*drive};
      first = std::async(std::launch::async, [held] { return run_engine(held); });
      const pid_t engine = std::atoi(sink_->wait_for_log().c_str());
      ASSERT_GT(engine, 0);
      drive->stop();
      stopped = std::async(std::launch::async, [&]() -> std::optional<RunOutcome> {
        switch (how) {
          case Cancel: EXPECT_TRUE(app_.run_state->cancel()); break;
          case Exit: app_.run_state->stop_at_exit(); break;
          case ProjectsStop: EXPECT_TRUE(app_.run_state->stop_job_of("p")); break;
          case Preemption: return run_engine(job("exit 0"));
        }
        return std::nullopt;
      });
      EXPECT_EQ(stopped.wait_for(20s), std::future_status::ready);
      EXPECT_EQ(first.wait_for(20s), std::future_status::ready);
      if (first.wait_for(0s) == std::future_status::ready)
        EXPECT_EQ(first.get().detail, how == Preemption ? "yielded" : "cancelled");
      if (how == Preemption && stopped.wait_for(0s) == std::future_status::ready) {
        auto next = stopped.get();
        EXPECT_TRUE(next && next->ok);
      } else {
        next = std::async(std::launch::async, [&] { return run_engine(job("exit 0")); });
        ASSERT_EQ(next.wait_for(20s), std::future_status::ready);
        EXPECT_TRUE(next.get().ok);
      }
      drive->resume();
      bool reaped = false;
      for (int i = 0; i < 2000 && !reaped; ++i) {
        reaped = !std::filesystem::exists("/proc/" + std::to_string(engine));
        if (!reaped) std::this_thread::sleep_for(10ms);
      }
      EXPECT_TRUE(reaped);
      sink_ = std::make_shared<testing::RecordingSink>();
    }
  }
}

// A job stopped before it could clear away what it was making (killed while its drive did not
// answer, or one that did not end when asked) leaves none of its partial files and claims of
// names once it has ended: on a stopped exFAT or bindfs drive once the drive answers, and in
// a folder of the disk once it is killed. A claim another job holds, and a finished file, stay.
TEST_F(EngineRunner, AStoppedJobLeavesNothingItWasMakingOnceItHasEnded) {
  for (const std::string kind : {"exfat", "bindfs", "disk"}) {
    SCOPED_TRACE(kind);
    const auto at = root() / ("drive-" + kind);
    std::unique_ptr<testing::StoppableDrive> drive;
    if (kind != "disk") {
      std::string why;
      drive = testing::StoppableDrive::of_kind(kind, at, why);
      if (!drive) GTEST_SKIP() << why;
    }
    const auto folder = at / "Trip" / "Highlight cut";
    std::filesystem::create_directories(folder);
    const auto partial = folder / ".tovu-partial-4242-abcdef-Trip.mp4";
    const auto claim = folder / ".tovu-partial-claim-Trip.mp4";
    const auto theirs = folder / ".tovu-partial-claim-Trip (2).mp4";
    testing::write_file(folder / "Beach.mp4", "made");
    // Another job's claim, locked for as long as it runs.
    ChildSpec other;
    other.argv = {"/bin/sh", "-c", "exec 3>\"$0\" && flock 3 && echo locked && exec sleep 60",
                  theirs.string()};
    other.stderr_mode = OutputMode::Null;
    other.die_with_parent = true;
    ChildProcess other_job = ChildProcess::start(other);
    UniqueFd other_said = other_job.take_stdout();
    ASSERT_EQ(LineReader(other_said.get()).next(), "locked");
    // The job writes its file and holds its claim, each locked, and waits to be stopped; on the
    // disk it does not end when asked.
    const std::string script = std::string(kind == "disk" ? "trap '' TERM; " : "") + "exec 3>'" +
                               partial.string() + "' 4>'" + claim.string() +
                               "' && flock 3 && flock 4 && echo $$ && exec sleep 60";
    std::future<RunOutcome> first =
        std::async(std::launch::async, [job = job(script)] { return run_engine(job); });
    const pid_t engine = std::atoi(sink_->wait_for_log().c_str());
    ASSERT_GT(engine, 0);
    if (drive) drive->stop();
    auto cancelled = std::async(std::launch::async, [&] { return app_.run_state->cancel(); });
    const bool answered = cancelled.wait_for(20s) == std::future_status::ready;
    if (drive) drive->resume();
    ASSERT_TRUE(answered) << "Cancel waited for the drive";
    EXPECT_TRUE(cancelled.get());
    EXPECT_EQ(first.get().detail, "cancelled");
    EXPECT_TRUE(gone_within(engine, 20s));
    auto left = [&] { return std::filesystem::exists(partial) || std::filesystem::exists(claim); };
    for (int i = 0; i < 2000 && left(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(std::filesystem::exists(partial));
    EXPECT_FALSE(std::filesystem::exists(claim));
    EXPECT_TRUE(std::filesystem::exists(theirs));
    EXPECT_EQ(testing::read_file(folder / "Beach.mp4"), "made");
    other_job.kill_group();
    sink_ = std::make_shared<testing::RecordingSink>();
  }
}

// A cancel that comes while the engine is still being found and checked ends the job: it
// never starts, and a job asked for after the cancel runs as usual.
TEST_F(EngineRunner, ACancelDuringStartUpEndsTheJob) {
  std::filesystem::remove(engine());
  const auto bin = root() / "bin";
  const auto asked = root() / "asked";
  const auto go = root() / "go";
  const auto ran = root() / "ran";
  // Found on PATH, so its version is asked first; that check waits for the test's word.
  testing::write_program(bin / "tovu", "if [ \"$1\" = --version ]; then touch '" + asked.string() +
                                           "'; i=0; while [ ! -e '" + go.string() +
                                           "' ] && [ $i -lt 400 ]; do sleep 0.01; i=$((i+1)); done; "
                                           "exit 0; fi\neval \"$1\"\n");
  env_.set("PATH", bin.string() + ":/usr/bin:/bin");
  auto outcome = std::async(std::launch::async,
                            [this, ran] { return run_engine(job("touch '" + ran.string() + "'")); });
  for (int i = 0; i < 400 && !std::filesystem::exists(asked); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(std::filesystem::exists(asked));
  EXPECT_TRUE(app_.run_state->cancel());
  testing::write_file(go, "");
  EXPECT_EQ(outcome.get().detail, "cancelled");
  EXPECT_FALSE(std::filesystem::exists(ran));
  EXPECT_FALSE(app_.run_state->cancel());
  EXPECT_TRUE(run(("touch '" + ran.string() + "'")).ok);
  EXPECT_TRUE(std::filesystem::exists(ran));
}

TEST_F(EngineRunner, NoEngineLeavesTheRunningJobAlone) {
  RunningTest running(app_, true, false);
  std::filesystem::remove(engine());
  EXPECT_EQ(refusal(job("exit 0")), kNoEngineText);
  EXPECT_EQ(std::string(kNoEngineText).size(), 151u);
  EXPECT_EQ(running.outcome.wait_for(300ms), std::future_status::timeout);
  EXPECT_TRUE(app_.run_state->cancel());
  EXPECT_EQ(running.outcome.get().detail, "cancelled");
}

TEST_F(EngineRunner, AnEngineThatCannotStartIsNamed) {
  std::filesystem::permissions(engine(), std::filesystem::perms::owner_read);
  EXPECT_EQ(refusal(job("exit 0")), "Tovu could not start its video engine. (Permission denied)");
  EXPECT_FALSE(app_.run_state->cancel());
}

TEST_F(EngineRunner, AnUnusableRunStateIsReportedAndLeftAlone) {
  EXPECT_THROW(app_.run_state->with_slot([](RunState::Slot&) { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_EQ(refusal(job("exit 0")), kSomethingWentWrong);
  try {
    app_.run_state->cancel();
    ADD_FAILURE() << "cancel answered";
  } catch (const CommandError& e) {
    EXPECT_EQ(std::string(e.what()), kSomethingWentWrong);
  }
  app_.run_state->stop_at_exit();  // does nothing, and does not throw
}

TEST(OutputTail, KeepsTheLastLinesUpToItsLimit) {
  OutputTail tail(3);
  for (int i = 1; i <= 5; ++i) tail.push(std::to_string(i));
  EXPECT_EQ(tail.lines(), (std::vector<std::string>{"3", "4", "5"}));
}

}  // namespace
}  // namespace tovu
