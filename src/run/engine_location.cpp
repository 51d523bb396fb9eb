/*
 * Finds the engine program and prepares the environment and process settings it is started with.
 * engine_search_for gathers the places to look, and locate_engine tries them in order: copies
 * beside the app, virtual environments, then PATH. build_engine_command copies the app's
 * environment and lays credentials, folders, output settings and a rebuilt PATH over it.
 * child_spec_for turns the result into a child process whose output can be read. Missing resource
 * folders are no error: their variables are simply not set here.
 */
#include "run/engine_location.hpp"

#include <stdexcept>
#include <thread>

#include "lib/files.hpp"
#include "lib/text.hpp"
#include "folders/work_dir.hpp"
#include "media/ffmpeg_location.hpp"
#include "settings/keys.hpp"
#include "settings/output_dir.hpp"

namespace tovu {
namespace fs = std::filesystem;

namespace {

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Keeps the search from taking the running app for the engine, which would make the app start
// itself.
bool is_own_executable(const EngineSearch& search, const fs::path& candidate) {
  return search.executable && same_file(*search.executable, candidate);
}

// Exit code 0 within the limit, checked at once and then every 25 ms.
bool answers_version(const fs::path& candidate) {
  ChildSpec spec;
  spec.argv = {candidate.string(), "--version"};
  spec.stdout_mode = OutputMode::Null;
  spec.stderr_mode = OutputMode::Null;
  // A group of its own lets kill_group below end whatever the candidate started, without touching
  // the app.
  spec.own_process_group = true;
  std::optional<ChildProcess> child;
  try {
    child.emplace(ChildProcess::start(spec));
  } catch (const ChildError&) {
    return false;
  }
  auto deadline = std::chrono::steady_clock::now() + kEngineProbeLimit;
  try {
    while (true) {
      // The status is read before the deadline is tested, so a program that finished during the
      // last sleep still counts.
      if (auto status = child->try_wait()) return status->success();
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  } catch (const ChildError&) {
  }
  // Reached when time runs out or the status can't be read; in both cases the child may still be
  // running.
  child->kill_group();
  return false;
}

// A folder counts only if it holds its marker file, so an empty or half-filled one is passed over
// for the next. The resource folder is tried before the one beside the executable.
std::optional<fs::path> resource_folder(const App& app, const char* name, const fs::path& marker) {
  std::vector<fs::path> candidates;
  if (app.resource_dir) candidates.push_back(*app.resource_dir / name);
  if (auto exe = app_executable(app); exe && exe->has_parent_path()) {
    candidates.push_back(exe->parent_path() / name);
  }
  for (const auto& folder : candidates) {
    if (is_file(folder / marker)) return folder;
  }
  return std::nullopt;
}

}  // namespace

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ea, eb;
  fs::path ca = fs::canonical(a, ea);
  fs::path cb = fs::canonical(b, eb);
  // canonical fails for a path that doesn't exist; the two are then compared as written.
  if (ea || eb) return a == b;
  return ca == cb;
}

// "/usr/bin::/bin" gives "/usr/bin" and "/bin". Empty entries are dropped because in PATH they
// stand for the current folder.
std::vector<std::string> path_entries(std::string_view path) {
  std::vector<std::string> entries;
  while (true) {
    size_t colon = path.find(':');
    std::string_view entry = path.substr(0, colon);
    if (!entry.empty()) entries.emplace_back(entry);
    if (colon == std::string_view::npos) break;
    path.remove_prefix(colon + 1);
  }
  return entries;
}

// Collects the inputs from the app and its environment in one place, so that the search itself
// depends on nothing but this record and the files on disk.
EngineSearch engine_search_for(const App& app) {
  EngineSearch search;
  search.executable = app_executable(app);
  search.resource_dir = app.resource_dir;
  search.work_dir = resolve_work_dir();
  search.uv_project_environment = env_text("UV_PROJECT_ENVIRONMENT");
  if (const char* path = std::getenv("PATH")) search.path = path;
  return search;
}

std::optional<fs::path> locate_engine(const EngineSearch& search) {
  std::vector<fs::path> candidates;
  std::vector<fs::path> beside;
  if (search.resource_dir) {
    beside.push_back(*search.resource_dir / "pipeline" / kEngineName);
    beside.push_back(*search.resource_dir / kEngineName);
  }
  if (search.executable && search.executable->has_parent_path()) {
    fs::path dir = search.executable->parent_path();
    beside.push_back(dir / "pipeline" / kEngineName);
    beside.push_back(dir / kEngineName);
    beside.push_back(dir / "resources" / kEngineName);
    beside.push_back(dir / "bin" / kEngineName);
  }
  for (const auto& candidate : beside) {
    // A copy beside the app is considered only with an "_internal" folder next to it; a lone file
    // of the engine's name is skipped.
    if (is_folder(candidate.parent_path() / "_internal")) candidates.push_back(candidate);
  }
  candidates.push_back(search.work_dir / ".venv" / "bin" / kEngineName);
  // An empty value would name the current folder: it counts as unset.
  if (search.uv_project_environment && !search.uv_project_environment->empty()) {
    candidates.push_back(fs::path(*search.uv_project_environment) / "bin" / kEngineName);
  }
  // In these places being a file is enough. A program found through PATH further down must also
  // answer --version.
  for (const auto& candidate : candidates) {
    if (!is_own_executable(search, candidate) && is_file(candidate)) return candidate;
  }

  if (!search.path) return std::nullopt;
  for (const auto& entry : path_entries(*search.path)) {
    fs::path candidate = fs::path(entry) / kEngineName;
    // The cheap tests come first because answers_version starts the program and may wait up to
    // kEngineProbeLimit for each entry.
    if (!is_file(candidate) || is_own_executable(search, candidate)) continue;
    if (answers_version(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<fs::path> locate_engine(const App& app) {
  return locate_engine(engine_search_for(app));
}

// Gives one source at most: the user's own stock key wins, then the AI pass together with the
// server's address, else nothing. An empty pass counts as none.
EnvVars build_stock_env(CredentialStore& store) {
  if (auto key = read_stock_key(store)) {
    return {{is_pixabay_key(*key) ? "PIXABAY_API_KEY" : "PEXELS_API_KEY", *key}};
  }
  if (auto pass = read_ai_pass(store); pass && !pass->empty()) {
    return {{"TOVU_STOCK_URL", ai_server_app_url() + "/stock/videos"}, {"TOVU_STOCK_PASS", *pass}};
  }
  return {};
}

std::optional<fs::path> resolve_ffmpeg_dir(const App& app) {
  // A bundled ffmpeg already found broken is not offered, so build_engine_command leaves
  // TOVU_FFMPEG_DIR alone.
  if (cached_ffmpeg_check(app_executable(app)).kind == LocalToolState::Kind::Broken) {
    return std::nullopt;
  }
  return resource_folder(app, "ffmpeg", "ffmpeg");
}

std::optional<fs::path> resolve_models_dir(const App& app) {
  return resource_folder(app, "models", fs::path("yolox") / "yolox_tiny.onnx");
}

std::optional<fs::path> resolve_fonts_dir(const App& app) {
  return resource_folder(app, "fonts", "Anton-Regular.ttf");
}

std::optional<fs::path> resolve_music_dir(const App& app) {
  return resource_folder(app, "music", "tracks.json");
}

EngineCommand build_engine_command(App& app, const fs::path& engine,
                                   const std::vector<std::string>& args) {
  CredentialStore& store = credential_store(app);
  EngineCommand command{engine, args, Environment::current()};
  Environment& env = command.env;
  env.set("TOVU_PROGRESS", "json");
  // Python holds back output written to a pipe; unbuffered, the progress lines arrive as they are
  // written. The two settings below fix the text to UTF-8 whatever the user's locale.
  env.set("PYTHONUNBUFFERED", "1");
  env.set("PYTHONIOENCODING", "utf-8");
  env.set("PYTHONUTF8", "1");

  if (auto ai = resolve_engine_ai_credentials(store)) {
    env.set("ANTHROPIC_API_KEY", ai->secret);
    // A pass travels in the same variable as a key, so the base URL must change with it to reach
    // the server that accepts it.
    if (ai->kind == AiCredentials::Kind::AiPass) env.set("ANTHROPIC_BASE_URL", ai_server_app_url());
  }

  // The environment is inherited, so these four are cleared first. Otherwise a PEXELS_API_KEY from
  // the user's shell could remain beside the one source build_stock_env picks.
  for (const char* name :
       {"PEXELS_API_KEY", "PIXABAY_API_KEY", "TOVU_STOCK_URL", "TOVU_STOCK_PASS"}) {
    env.unset(name);
  }
  for (const auto& [name, value] : build_stock_env(store)) env.set(name, value);

  env.set("TOVU_OUTPUT_DIR", resolve_output_dir().string());

  const std::pair<const char*, std::optional<fs::path>> folders[] = {
      {"TOVU_FFMPEG_DIR", resolve_ffmpeg_dir(app)},
      {"TOVU_MODELS_DIR", resolve_models_dir(app)},
      {"TOVU_FONTS_DIR", resolve_fonts_dir(app)},
      {"TOVU_MUSIC_DIR", resolve_music_dir(app)}};
  for (const auto& [name, folder] : folders) {
    if (folder) env.set(name, folder->string());
  }

  // ffprobe's folder first; an empty entry would make the engine search the current folder.
  std::vector<std::string> path;
  if (auto ffprobe = locate_ffmpeg(app); ffprobe && ffprobe->has_parent_path()) {
    path.push_back(ffprobe->parent_path().string());
  }
  if (auto own = env.get("PATH")) {
    for (auto& entry : path_entries(*own)) path.push_back(std::move(entry));
  }
  if (!path.empty()) {
    std::string joined;
    // With ffprobe in /opt/ff/bin and an own PATH of "/usr/bin::/bin", the result is
    // "/opt/ff/bin:/usr/bin:/bin".
    for (const auto& entry : path) joined += (joined.empty() ? "" : ":") + entry;
    env.set("PATH", joined);
  } else if (env.get("PATH")) {
    // Nothing usable was left, as with a PATH of "" or ":"; it is removed rather than passed on
    // empty.
    env.unset("PATH");
  }
  return command;
}

// Takes the command by value and moves its parts out. The program becomes the first argument,
// stdin is empty so the engine can't wait for input, and both outputs are piped for the app to
// read. The own process group allows the engine to be stopped together with its children.
ChildSpec child_spec_for(EngineCommand command) {
  ChildSpec spec;
  spec.argv.reserve(command.args.size() + 1);
  spec.argv.push_back(command.program.string());
  for (auto& arg : command.args) spec.argv.push_back(std::move(arg));
  spec.env = std::move(command.env);
  spec.stdin_mode = StdinMode::Null;
  spec.stdout_mode = OutputMode::Pipe;
  spec.stderr_mode = OutputMode::Pipe;
  spec.own_process_group = true;
  return spec;
}

}  // namespace tovu
