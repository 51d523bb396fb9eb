#pragma once
// Finding a working ffprobe, the one-time check of the ffmpeg that comes with the app, and
// the tool check `health`. "Working" means: run with the single argument -version, it ended
// with exit code 0.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "command/app.hpp"
#include "lib/json.hpp"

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

// The tool check: ffmpeg, ffmpeg_path, ffmpeg_hint, ffmpeg_note, database, work_dir.
Json health(const App& app);

}  // namespace tovu
