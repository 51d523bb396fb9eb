#pragma once
// Finding the video engine `tovu`, and the command line and environment it runs with.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command/app.hpp"
#include "lib/child_process.hpp"
#include "command/credential_store.hpp"

namespace tovu {

inline constexpr const char* kEngineName = "tovu";
// An engine found only on PATH must answer --version with exit code 0 within this time.
inline constexpr std::chrono::seconds kEngineProbeLimit{5};

// What the engine search looks at.
struct EngineSearch {
  std::optional<std::filesystem::path> executable;  // the app's own
  std::optional<std::filesystem::path> resource_dir;
  std::filesystem::path work_dir;
  std::optional<std::string> uv_project_environment;
  std::optional<std::string> path;  // the app's PATH
};
// The search as this app and process stand now.
EngineSearch engine_search_for(const App& app);

// Beside the app (each only with a folder "_internal" beside it): resource/pipeline/tovu,
// resource/tovu, exe_dir/pipeline/tovu, exe_dir/tovu, exe_dir/resources/tovu, exe_dir/bin/tovu;
// then work/.venv/bin/tovu and $UV_PROJECT_ENVIRONMENT/bin/tovu. The first that exists as a
// file wins, unrun. Otherwise each tovu on PATH in turn, taken when it answers --version with
// exit code 0 within 5 s. The app's own executable is never taken.
std::optional<std::filesystem::path> locate_engine(const EngineSearch& search);
std::optional<std::filesystem::path> locate_engine(const App& app);

// Same file, compared in canonical form; as written when either cannot be resolved.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// PATH split at ":", empty entries (which would mean the current folder) left out.
std::vector<std::string> path_entries(std::string_view path);

// The program, its arguments (subcommand first) and its whole environment.
struct EngineCommand {
  std::filesystem::path program;
  std::vector<std::string> args;
  Environment env;
};

// The app's environment with: progress and text-encoding variables; the AI credentials; the
// stock-footage variables (inherited ones removed first); TOVU_OUTPUT_DIR; the resource
// folders found; PATH with ffprobe's folder first and no empty entry.
EngineCommand build_engine_command(App& app, const std::filesystem::path& engine,
                                   const std::vector<std::string>& args);
// The child that runs the command: the program with its arguments and whole environment,
// leading a process group of its own so that stopping it reaches everything it starts. No
// input; its output and errors piped.
ChildSpec child_spec_for(EngineCommand command);

using EnvVars = std::vector<std::pair<std::string, std::string>>;
// The stored stock key as PIXABAY_API_KEY or PEXELS_API_KEY; else, with an AI pass,
// TOVU_STOCK_URL and TOVU_STOCK_PASS; else nothing.
EnvVars build_stock_env(CredentialStore& store);

// The engine's resource folders: the folder of that name in the resource folder, then beside
// the executable, taken when its marker file is there. The ffmpeg folder is never given when
// the app's own ffmpeg cannot run.
std::optional<std::filesystem::path> resolve_ffmpeg_dir(const App& app);
std::optional<std::filesystem::path> resolve_models_dir(const App& app);
std::optional<std::filesystem::path> resolve_fonts_dir(const App& app);
std::optional<std::filesystem::path> resolve_music_dir(const App& app);

}  // namespace tovu
