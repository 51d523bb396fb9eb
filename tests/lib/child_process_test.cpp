/*
 * Runs real programs, mostly short /bin/sh scripts, to check how children are started, waited for,
 * killed and read. Tests either hold a ChildProcess and drive its waiting and killing themselves,
 * or hand a ChildSpec to run_to_end, which returns the status with what was written to both
 * streams. Several facts are observed from inside the child through /proc or /dev/fd, so the tests
 * rely on Linux. LineReader and find_in_path are checked apart from any child, with a plain pipe
 * and a temporary PATH.
 */
#include "lib/child_process.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "support/processes.hpp"
#include "support/temp_env.hpp"

namespace tovu {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

ChildSpec program(std::vector<std::string> argv) {
  ChildSpec spec;
  spec.argv = std::move(argv);
  return spec;
}

ChildSpec sh(const std::string& script) {
  return program({"/bin/sh", "-c", script});
}

using testing::gone_within;

TEST(ChildProcess, ExitCodesAndSignals) {
  struct Case {
    std::string script;
    int code;
    int signal;
  };
  // A child ended by a signal reports 128 plus the signal's number as its code, so kill -9 gives
  // 137 with signal 9. A normal exit leaves signal at 0, even for 255.
  for (const auto& c : std::vector<Case>{
           {"exit 0", 0, 0}, {"exit 3", 3, 0}, {"exit 255", 255, 0}, {"kill -9 $$", 137, 9}}) {
    auto child = ChildProcess::start(sh(c.script));
    auto status = child.wait();
    EXPECT_EQ(status.code, c.code) << c.script;
    EXPECT_EQ(status.signal, c.signal) << c.script;
    EXPECT_EQ(status.success(), c.code == 0) << c.script;
  }
}

TEST(ChildProcess, StartFailuresCarryTheSystemsText) {
  testing::TempDir dir;
  auto plain = dir.path() / "not-executable";
  testing::write_file(plain, "#!/bin/sh\n");
  struct Case {
    ChildSpec spec;
    std::string text;
  };
  // The shell exists here and only the folder is missing, yet start() must throw just as it does
  // for a missing program, not hand back a child that exits with an error.
  ChildSpec missing_cwd = sh("exit 0");
  missing_cwd.cwd = dir.path() / "nowhere";
  ChildSpec bare;
  bare.argv = {"no-such-program-tovu"};
  bare.search_path = true;
  for (const auto& c : std::vector<Case>{
           {program({(dir.path() / "missing").string()}), "No such file or directory"},
           {program({plain.string()}), "Permission denied"},
           {missing_cwd, "No such file or directory"},
           {bare, "No such file or directory"}}) {
    try {
      ChildProcess::start(c.spec);
      ADD_FAILURE() << c.spec.argv[0] << " started";
    } catch (const ChildError& e) {
      EXPECT_EQ(std::string(e.what()), c.text);
    }
  }
}

TEST(ChildProcess, GivenEnvironmentWorkingFolderAndClosedStdin) {
  testing::TempDir dir;
  Environment env;
  env.set("TOVU_A", "one");
  env.set("TOVU_A", "two");
  env.set("PATH", "/usr/bin:/bin");
  // HOME is not in the given environment, so "unset" shows that the parent's variables are not
  // mixed in. The cat ends only when stdin is at its end; with an open stdin the script would
  // never reach "end".
  ChildSpec spec = sh("echo \"$TOVU_A|${HOME-unset}|$(pwd)\"; cat; echo end");
  spec.env = env;
  spec.cwd = dir.path();
  auto result = run_to_end(spec);
  EXPECT_EQ(result.status.code, 0);
  EXPECT_EQ(result.out, "two|unset|" + dir.path().string() + "\nend\n");
}

TEST(ChildProcess, ParentDescriptorsDoNotLeakIntoTheChild) {
  int fd = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  // Numbers 0 to 2 are the standard streams, which the child has in any case, so only a higher one
  // can show a leak.
  ASSERT_GE(fd, 3);
  auto result = run_to_end(sh("test -e /dev/fd/" + std::to_string(fd) + " && echo leaked; true"));
  ::close(fd);
  EXPECT_EQ(result.out, "");
}

TEST(ChildProcess, KillGroupLeavesNoGrandchildAlive) {
  // One sleep is a child of the outer shell, the other a grandchild through a nested shell. Each
  // shell prints the id of its sleep and then waits, so two lines arrive while the whole group is
  // still running.
  ChildSpec spec = sh("sleep 60 & echo $!; sh -c 'sleep 61 & echo $!; wait' & wait");
  spec.own_process_group = true;
  auto child = ChildProcess::start(spec);
  UniqueFd out = child.take_stdout();
  LineReader lines(out.get());
  std::vector<pid_t> descendants;
  // Having read both ids proves that both sleeps were started before the kill.
  for (int i = 0; i < 2; ++i) {
    auto line = lines.next();
    ASSERT_TRUE(line);
    descendants.push_back(static_cast<pid_t>(std::stoi(*line)));
  }
  EXPECT_FALSE(child.try_wait());
  auto status = child.kill_group();
  EXPECT_EQ(status.signal, SIGKILL);
  // These are not direct children of this process, so it cannot wait for them; it can only watch
  // for their ids to vanish.
  for (pid_t pid : descendants) EXPECT_TRUE(gone_within(pid, 2000ms)) << pid;
  EXPECT_EQ(child.kill_group().signal, SIGKILL);  // again: harmless
}

TEST(ChildProcess, DestroyingARunningChildKillsAndReapsIt) {
  pid_t pid;
  {
    // With exec the shell becomes the sleep, so the id taken below is that of the only process to
    // be killed.
    ChildSpec spec = sh("exec sleep 60");
    spec.own_process_group = true;
    auto child = ChildProcess::start(spec);
    pid = child.pid();
  }
  EXPECT_TRUE(gone_within(pid, 2000ms));
  EXPECT_EQ(::kill(pid, 0), -1);  // reaped, not a zombie of ours
}

TEST(ChildProcess, WaitForGivesUpAtItsLimit) {
  auto child = ChildProcess::start(sh("exec sleep 30"));
  // Running out of time gives no status and leaves the child running, which is why the kill that
  // follows still finds it and reports SIGKILL.
  EXPECT_FALSE(child.wait_for(50ms));
  EXPECT_EQ(child.kill_group().signal, SIGKILL);
  auto quick = ChildProcess::start(sh("exit 4"));
  auto status = quick.wait_for(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 4);
}

TEST(ChildProcess, RunToEndKillsAtTheLimitAndKeepsWhatWasWritten) {
  // The child writes, leaves a mark that it has written, then never ends. Only a run in which
  // the child had written well before the limit is judged (a busy machine may take long to
  // start a shell): any other is run again with a longer limit, so a quiet machine needs one
  // short run and a busy one never sees the child killed before it wrote.
  const fs::path written =
      fs::temp_directory_path() / ("tovu-run-to-end-" + std::to_string(::getpid()));
  ChildSpec spec = sh("echo early; echo oops >&2; : > '" + written.string() +
                      "'; exec sleep 300");
  spec.own_process_group = true;
  std::optional<Completed> result;
  bool judged = false;
  // The limits run 400 ms, 800 ms and so on up to 51.2 s, eight attempts at most, since the next
  // doubling would pass 64 s.
  for (auto limit = std::chrono::milliseconds(400); limit <= 64s && !judged; limit *= 2) {
    // A mark left by the previous attempt would look old enough and let a run be judged in which
    // the child wrote nothing.
    fs::remove(written);
    result = run_to_end(spec, limit);
    // The file clock is the one last_write_time uses, so the two times can be subtracted.
    const auto ended = fs::file_time_type::clock::now();
    std::error_code ec;
    const auto wrote = fs::last_write_time(written, ec);
    // With the 400 ms limit the mark must be at least 200 ms old when the run ends. If the mark
    // was never made, ec is set and the run is not judged.
    judged = !ec && ended - wrote >= limit / 2;
  }
  fs::remove(written);
  ASSERT_TRUE(judged) << "the child never wrote within a minute";
  EXPECT_TRUE(result->timed_out);
  EXPECT_EQ(result->status.signal, SIGKILL);
  EXPECT_EQ(result->out, "early\n");
  EXPECT_EQ(result->err, "oops\n");
}

TEST(ChildProcess, RunToEndDrainsBothPipesWithoutDeadlock) {
  // Far more than a pipe holds, on both streams at once.
  auto result = run_to_end(sh("i=0; while [ $i -lt 20000 ]; do echo xxxxxxxxxxxxxxxxxxxx; "
                              "echo yyyyyyyyyyyyyyyyyyyy >&2; i=$((i+1)); done; exit 2"),
                           60s);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.status.code, 2);
  // Twenty letters and a newline make 21 bytes, so each stream carries 420000. Reading one pipe to
  // its end before the other would leave the child blocked on the full one.
  EXPECT_EQ(result.out.size(), 20000u * 21);
  EXPECT_EQ(result.err.size(), 20000u * 21);
}

TEST(ChildProcess, LowerPriorityAddsTenToTheNiceValue) {
  errno = 0;
  int own = ::getpriority(PRIO_PROCESS, 0);
  // The shell's own read takes the line, so /proc/self is the shell itself. The letters a to r
  // swallow the first 18 fields and the 19th is the nice value.
  ChildSpec spec =
      sh("read -r a b c d e f g h i j k l m n o p q r nice rest < /proc/self/stat; "
         "echo $nice");
  spec.lower_priority = true;
  auto lowered = run_to_end(spec);
  spec.lower_priority = false;
  auto normal = run_to_end(spec);
  EXPECT_EQ(std::stoi(normal.out), own);
  // Nice values stop at 19: an own value of 0 gives 10, while 15 gives 19.
  EXPECT_EQ(std::stoi(lowered.out), std::min(own + 10, 19));
}

TEST(ChildProcess, DiesWithTheThreadThatStartedIt) {
  // Declared outside the thread so that the object outlives it; otherwise its destructor would
  // kill the child and the test would prove nothing.
  std::optional<ChildProcess> child;
  std::thread starter([&] {
    ChildSpec spec = sh("exec sleep 30");
    spec.die_with_parent = true;
    child.emplace(ChildProcess::start(spec));
  });
  starter.join();
  // The limit is far below the 30 seconds of sleep, so a status by then means the child was
  // killed.
  auto status = child->wait_for(5s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->signal, SIGKILL);
}

void count_signal(int) {}

// The child starts with every signal at its default and none blocked, whatever this thread
// catches, ignores or blocks; this thread's own mask is as it was afterwards.
TEST(ChildProcess, ChildGetsDefaultSignalsAndTheParentKeepsItsMask) {
  struct sigaction caught {}, ignored {}, old_caught {}, old_ignored {};
  caught.sa_handler = count_signal;
  ignored.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGUSR1, &caught, &old_caught), 0);
  ASSERT_EQ(::sigaction(SIGUSR2, &ignored, &old_ignored), 0);
  sigset_t blocked, before;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGHUP);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &before), 0);

  // A new program image resets caught signals by itself but inherits ignored and blocked ones, so
  // those two must be cleared before cat starts. Its own status then shows the result.
  auto result = run_to_end(program({"/bin/cat", "/proc/self/status"}));

  // Putting the old mask back also reports the one in force until then, which tells whether SIGHUP
  // was still blocked after the run.
  sigset_t after;
  ::pthread_sigmask(SIG_SETMASK, &before, &after);
  ::sigaction(SIGUSR1, &old_caught, nullptr);
  ::sigaction(SIGUSR2, &old_ignored, nullptr);
  EXPECT_TRUE(sigismember(&after, SIGHUP));
  EXPECT_FALSE(sigismember(&after, SIGUSR1));
  for (const char* line : {"SigBlk:\t0000000000000000", "SigIgn:\t0000000000000000",
                           "SigCgt:\t0000000000000000"}) {
    EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n" << result.out;
  }
}

// Children started from several threads at once, while those threads also allocate, each
// get their own arguments and output.
TEST(ChildProcess, StartsFromManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  // Each thread counts only in its own element, so no lock is needed, and the counts are read
  // after the joins.
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 15; ++i) {
        std::vector<std::string> noise(100, std::string(64, 'x'));
        std::string word = std::to_string(t) + "-" + std::to_string(i);
        auto result = run_to_end(program({"/bin/echo", word}));
        if (result.out != word + "\n" || !result.status.success()) ++wrong[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

TEST(LineReader, SplitsLinesAndDropsCarriageReturnsBeforeNewlines) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string text = "a\r\nb\n\n" + std::string(20000, 'z') + "\nlast\r";
  // Closing the write end is what lets the reader see the end of input and the loop below finish.
  std::thread writer([&] {
    ssize_t n = ::write(fds[1], text.data(), text.size());
    (void)n;
    ::close(fds[1]);
  });
  LineReader reader(fds[0]);
  std::vector<std::string> lines;
  while (auto line = reader.next()) lines.push_back(*line);
  writer.join();
  ::close(fds[0]);
  // The last piece has no newline but still counts as a line, and its carriage return stays
  // because no newline follows it.
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "", std::string(20000, 'z'), "last\r"}));
}

TEST(FindInPath, SkipsEmptyEntriesAndFoldersAndNonExecutables) {
  testing::TempDir dir;
  testing::ScopedEnv env;
  auto a = dir.path() / "a";
  auto b = dir.path() / "b";
  testing::write_file(a / "tool", "plain");
  std::filesystem::create_directories(a / "dir-tool");
  testing::write_file(b / "tool", "#!/bin/sh\n");
  std::filesystem::permissions(b / "tool", std::filesystem::perms::owner_all);
  std::filesystem::create_directories(b / "dir-tool");
  // The two leading colons make empty entries. In folder a, "tool" is found first but is not
  // executable, so the search must go on to b.
  env.set("PATH", "::" + a.string() + ":" + b.string());
  EXPECT_EQ(find_in_path("tool"), b / "tool");
  EXPECT_EQ(find_in_path("dir-tool"), std::nullopt);
  // A name with a slash comes back as given, without a search through PATH.
  EXPECT_EQ(find_in_path("./x"), std::filesystem::path("./x"));
}

}  // namespace
}  // namespace tovu
