/*
 * Checks how a usable ffprobe is found and how its state is reported, with short shell scripts
 * standing in for the program in a temporary folder. The tests go from one program run under a
 * time limit, to the copy beside the executable, to the choice between that copy and PATH, and
 * last to the health report of the real desktop executable. A script is rewritten in place between
 * calls, so the order of writes and calls within a test decides what each check sees.
 */
#include "media/ffmpeg_location.hpp"

#include <gtest/gtest.h>

#include "support/temp_env.hpp"

namespace tovu {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The interpreter line is added here, so callers pass just the script's body. Without the execute
// permission the program could not be started at all.
void write_program(const fs::path& path, const std::string& script) {
  testing::write_file(path, "#!/bin/sh\n" + script);
  fs::permissions(path, fs::perms::owner_all);
}

class FfmpegLocation : public testing::TempEnvTest {};

TEST_F(FfmpegLocation, VersionCheckAnswers) {
  struct Case {
    std::string script;  // none: the program does not exist
    std::optional<std::string> error;
  };
  // Error output is quoted with outer spaces trimmed and the invalid byte \xff replaced by U+FFFD,
  // while standard output is left out of the message. Death by signal 9 is reported as 128 + 9 =
  // 137.
  for (const auto& c : std::vector<Case>{
           {"[ \"$1\" = -version ] && [ $# = 1 ] && exit 0; exit 9", std::nullopt},
           {"echo '  no codecs \xff ' >&2; exit 3", "exited with status 3: no codecs \xEF\xBF\xBD"},
           {"echo chatter; exit 4", "exited with status 4"},
           {"kill -9 $$", "exited with status 137"},
           {"exec sleep 30", "did not finish within 0.3 seconds"},
           {"", "could not be started: No such file or directory"}}) {
    fs::path program = root() / "tool";
    // Clears the program of the case before, so that the case with an empty script really finds no
    // file.
    fs::remove(program);
    if (!c.script.empty()) write_program(program, c.script);
    EXPECT_EQ(run_version_check(program, 300ms), c.error) << c.script;
  }
}

TEST_F(FfmpegLocation, LocalCopyBesideTheExecutable) {
  fs::path exe = root() / "app" / "tovu-desktop";
  EXPECT_EQ(check_local_ffmpeg(exe).kind, LocalToolState::Kind::Absent);
  EXPECT_EQ(check_local_ffmpeg(std::nullopt).kind, LocalToolState::Kind::Absent);
  fs::create_directories(exe.parent_path() / "ffmpeg");
  EXPECT_EQ(check_local_ffmpeg(exe).kind, LocalToolState::Kind::Absent);

  fs::path ffprobe = exe.parent_path() / "ffmpeg" / "ffprobe";
  write_program(ffprobe, "exit 0\n");
  auto usable = check_local_ffmpeg(exe);
  EXPECT_EQ(usable.kind, LocalToolState::Kind::Usable);
  EXPECT_EQ(usable.ffprobe, ffprobe);

  // The same path now fails, and the next call reports it: check_local_ffmpeg runs the program
  // anew instead of keeping its earlier answer.
  write_program(ffprobe, "echo 'libc too old' >&2; exit 1\n");
  ::testing::internal::CaptureStderr();
  auto broken = check_local_ffmpeg(exe);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(broken.kind, LocalToolState::Kind::Broken);
  EXPECT_EQ(broken.note, "The ffmpeg shipped with this copy of Tovu cannot run on this computer. " +
                             ffprobe.string() + " exited with status 1: libc too old");
  EXPECT_EQ(err, "tovu: the bundled " + ffprobe.string() + " exited with status 1: libc too old\n");

  // Kept for the life of the process: repairing the copy shows only after a restart.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(cached_ffmpeg_check(exe).kind, LocalToolState::Kind::Broken);
  write_program(ffprobe, "exit 0\n");
  EXPECT_EQ(cached_ffmpeg_check(exe).kind, LocalToolState::Kind::Broken);
  ::testing::internal::GetCapturedStderr();
}

TEST_F(FfmpegLocation, LocateOrderOwnCopyThenPath) {
  App app;
  app.executable = root() / "app" / "tovu-desktop";
  fs::path tools = root() / "tools";
  write_program(tools / "ffprobe", "exit 0\n");
  env_.set("PATH", tools.string() + ":/bin");
  // A working program on PATH is answered by its bare name, not by its full path.
  EXPECT_EQ(locate_ffmpeg(app), fs::path("ffprobe"));
  write_program(tools / "ffprobe", "exit 1\n");
  auto fallback = locate_ffmpeg(app);  // the machine's own, when it has a working one
  // What is installed on the machine decides this result, so having none is accepted too.
  if (fallback) {
    EXPECT_TRUE(*fallback == "/usr/local/bin/ffprobe" || *fallback == "/usr/bin/ffprobe");
  }

  App own;
  own.executable = root() / "own" / "tovu-desktop";
  write_program(root() / "own" / "ffmpeg" / "ffprobe", "exit 0\n");
  EXPECT_EQ(locate_ffmpeg(own), root() / "own" / "ffmpeg" / "ffprobe");
}

TEST_F(FfmpegLocation, HealthThroughTheCommandLine) {
  // Each call starts a new process, which inherits the environment set by the test and keeps
  // nothing from the call before.
  auto health = [] {
    auto r = testing::run_process({TOVU_DESKTOP_EXE, "call", "health"});
    EXPECT_EQ(r.status, 0) << r.err;
    return Json::parse(r.out);
  };
  Json report = health();
  std::vector<std::string> keys;
  for (auto it = report.begin(); it != report.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"ffmpeg", "ffmpeg_path", "ffmpeg_hint", "ffmpeg_note",
                                            "database", "work_dir"}));
  EXPECT_EQ(report["ffmpeg_hint"], kFfmpegInstallHint);
  EXPECT_EQ(report["ffmpeg_note"], nullptr);
  EXPECT_EQ(report["database"], false);
  EXPECT_EQ(report["work_dir"], work().string());
  // Holds with or without ffprobe on the machine: the flag must be true exactly when a path is
  // given.
  EXPECT_EQ(report["ffmpeg"], !report["ffmpeg_path"].is_null());

  // An empty file is enough, as the report looks for the database's presence and not its content.
  testing::write_file(work() / "tovu.db", "");
  EXPECT_EQ(health()["database"], true);

  fs::path tools = root() / "tools";
  write_program(tools / "ffprobe", "exit 0\n");
  env_.set("PATH", tools.string() + ":/bin");
  report = health();
  EXPECT_EQ(report["ffmpeg"], true);
  EXPECT_EQ(report["ffmpeg_path"], "ffprobe");
}

}  // namespace
}  // namespace tovu
