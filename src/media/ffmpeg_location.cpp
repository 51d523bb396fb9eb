/*
 * Finds an ffprobe that really runs by starting candidates with -version, and reports the outcome
 * to the user. The copy beside the app's executable is tried first, then the PATH, then the fixed
 * install folders. The verdict on the app's own copy is kept in a map shared by all threads, so
 * health can ask for it again after locate_ffmpeg without a second run.
 */
#include "media/ffmpeg_location.hpp"

#include <cstdio>
#include <map>
#include <mutex>
#include <sstream>

#include "folders/app_db.hpp"
#include "folders/work_dir.hpp"
#include "lib/child_process.hpp"
#include "lib/text.hpp"
#include "media/tool_checks.hpp"

namespace tovu {
namespace fs = std::filesystem;

namespace {
// Where a system-wide ffmpeg is installed, after the PATH.
const char* const kInstallFolders[] = {"/usr/local/bin", "/usr/bin"};
}  // namespace

std::optional<fs::path> app_executable(const App& app) {
  if (app.executable) return app.executable;
  std::error_code ec;
  // The link names the running binary whatever the current folder is; if it can't be read, the
  // app's own copy counts as absent.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return self;
}

std::optional<std::string> run_version_check(const fs::path& program,
                                             std::chrono::milliseconds limit) {
  ChildSpec spec;
  spec.argv = {program.string(), "-version"};
  // Only a bare name is looked up on PATH: "ffprobe" is searched for, "/usr/bin/ffprobe" is
  // started as given.
  spec.search_path = !program.has_parent_path();
  spec.own_process_group = true;
  Completed run;
  try {
    run = run_to_end(spec, limit);
  } catch (const ChildError& e) {
    return std::string("could not be started: ") + e.what();
  }
  // Tested before the exit status, so a run cut off by the limit is reported as a timeout. A limit
  // of 1500 ms reads as "1.5 seconds".
  if (run.timed_out) {
    auto seconds = std::chrono::duration_cast<std::chrono::duration<double>>(limit).count();
    std::ostringstream text;
    text << "did not finish within " << seconds << " seconds";
    return text.str();
  }
  if (run.status.success()) return std::nullopt;
  std::string code = std::to_string(run.status.code);
  std::string err = trim(utf8_lossy(run.err));
  if (err.empty()) return "exited with status " + code;
  return "exited with status " + code + ": " + err;
}

LocalToolState check_local_ffmpeg(const std::optional<fs::path>& executable) {
  LocalToolState state;
  // With no known folder the state stays Absent, which is not an error. For /opt/app/tovu the copy
  // looked for is /opt/app/ffmpeg/ffprobe.
  if (!executable || !executable->has_parent_path()) return state;
  std::error_code ec;
  fs::path folder = executable->parent_path() / "ffmpeg";
  if (!fs::is_directory(folder, ec)) return state;
  fs::path ffprobe = folder / "ffprobe";
  if (!fs::exists(ffprobe, ec)) return state;
  state.ffprobe = ffprobe;
  std::optional<std::string> error;
  tool_checks().works(ffprobe, [&error](const fs::path& program) {
    error = run_version_check(program);
    return error;
  });
  if (error) {
    std::string path = display_path(ffprobe);
    std::fprintf(stderr, "tovu: the bundled %s %s\n", path.c_str(), error->c_str());
    state.kind = LocalToolState::Kind::Broken;
    state.note = "The ffmpeg shipped with this copy of Tovu cannot run on this computer. " + path +
                 " " + *error;
  } else {
    state.kind = LocalToolState::Kind::Usable;
  }
  return state;
}

LocalToolState cached_ffmpeg_check(const std::optional<fs::path>& executable) {
  static std::mutex mutex;
  static std::map<std::optional<fs::path>, LocalToolState> kept;
  std::lock_guard lock(mutex);  // concurrent first callers wait for the one check
  auto it = kept.find(executable);
  // The check runs under the lock, so a slow copy holds up callers for other executables too. A
  // missing executable is a valid key, and a kept result is not renewed if the copy changes later.
  if (it == kept.end()) it = kept.emplace(executable, check_local_ffmpeg(executable)).first;
  return it->second;
}

std::optional<fs::path> locate_ffmpeg(const App& app) {
  LocalToolState local = cached_ffmpeg_check(app_executable(app));
  // A Broken copy falls through to the system's candidates just as an Absent one does.
  if (local.kind == LocalToolState::Kind::Usable) return local.ffprobe;
  auto check = [](const fs::path& program) { return run_version_check(program); };
  // The bare name is returned, not a resolved path, so whoever runs it must search PATH again.
  if (tool_checks().works("ffprobe", check)) return fs::path("ffprobe");
  for (const char* folder : kInstallFolders) {
    fs::path candidate = fs::path(folder) / "ffprobe";
    std::error_code ec;
    if (fs::exists(candidate, ec) && tool_checks().works(candidate, check)) return candidate;
  }
  return std::nullopt;
}

HealthReport health(const App& app) {
  auto ffprobe = locate_ffmpeg(app);
  LocalToolState local = cached_ffmpeg_check(app_executable(app));
  std::error_code ec;
  HealthReport report;
  report.ffmpeg = ffprobe.has_value();
  if (ffprobe) report.ffmpeg_path = display_path(*ffprobe);
  report.ffmpeg_hint = kFfmpegInstallHint;
  // Independent of the ffmpeg field: with a broken own copy and a working one on PATH, the report
  // says true and still carries this note.
  if (local.kind == LocalToolState::Kind::Broken) report.ffmpeg_note = local.note;
  report.database = fs::exists(app_db_path(), ec);
  report.work_dir = display_path(resolve_work_dir());
  return report;
}

}  // namespace tovu
