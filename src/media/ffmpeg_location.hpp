#pragma once
// Finding a working ffprobe, the one-time check of the ffmpeg that comes with the app, and
// the tool check `health`. "Working" means: run with the single argument -version, it ended
// with exit code 0.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "command/app.hpp"
#include "lib/json_fields.hpp"

namespace tovu {

// The command line that installs ffmpeg, shown to the user.
inline constexpr const char* kFfmpegInstallHint = "sudo apt install ffmpeg";

// How long a -version run may take before it counts as not working.
inline constexpr std::chrono::seconds kVersionCheckLimit{10};

// The app's own executable: App::executable when told, else this process's.
std::optional<std::filesystem::path> app_executable(const App& app);

// Runs the program (a path, or a bare name found through PATH) with -version. None on
// success, else "could not be started: <error>", "exited with status <code>[: <stderr>]" or
// "did not finish within 10 seconds".
std::optional<std::string> run_version_check(const std::filesystem::path& program,
                                             std::chrono::milliseconds limit = kVersionCheckLimit);

// The state of the ffmpeg copy in the folder "ffmpeg" beside the app's executable.
struct LocalToolState {
  enum class Kind { Absent, Usable, Broken };
  Kind kind = Kind::Absent;
  std::filesystem::path ffprobe;  // Usable and Broken
  std::string note;               // Broken: what the user is told
};

// Checks the copy beside the given executable now. A broken copy writes one line to stderr.
LocalToolState check_local_ffmpeg(const std::optional<std::filesystem::path>& executable);
// The same, computed once per executable and then kept for the life of the process.
LocalToolState cached_ffmpeg_check(const std::optional<std::filesystem::path>& executable);

// The ffprobe to run: the app's own working copy, else the bare name "ffprobe" when the one
// on PATH works, else a working copy in /usr/local/bin or /usr/bin. A candidate's -version
// check runs once and again only when its file changes (tool_checks.hpp).
std::optional<std::filesystem::path> locate_ffmpeg(const App& app);

// The tool check: whether ffprobe was found and where, how to install it, what is wrong with
// the app's own copy, whether the engine's database exists, and the work folder.
struct HealthReport {
  bool ffmpeg = false;
  std::optional<std::string> ffmpeg_path;
  std::string ffmpeg_hint;
  std::optional<std::string> ffmpeg_note;
  bool database = false;
  std::string work_dir;
  static void fields(auto& self, auto&& field) {
    field("ffmpeg", self.ffmpeg);
    field("ffmpeg_path", self.ffmpeg_path);
    field("ffmpeg_hint", self.ffmpeg_hint);
    field("ffmpeg_note", self.ffmpeg_note);
    field("database", self.database);
    field("work_dir", self.work_dir);
  }
};
HealthReport health(const App& app);

}  // namespace tovu
