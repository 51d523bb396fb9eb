/*
 * Works out the home, XDG and work folders from environment variables and a pointer file. The work
 * folder is chosen by trying the sources in turn and testing each named folder before it is used.
 */
#include "folders/work_dir.hpp"

#include "lib/files.hpp"
#include "lib/paths.hpp"
#include "lib/text.hpp"

namespace tovu {

std::filesystem::path home_dir() {
  auto home = env_text("HOME");
  return home ? std::filesystem::path(*home) : std::filesystem::path();
}

std::optional<std::filesystem::path> home_dir_any() {
  auto home = env_text("HOME");
  if (!home) return std::nullopt;
  return std::filesystem::path(*home);
}

std::optional<std::filesystem::path> xdg_config_home() {
  if (auto xdg = env_text("XDG_CONFIG_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/') {
    return std::filesystem::path(*xdg);
  }
  if (auto home = home_dir_any()) return *home / ".config";
  return std::nullopt;
}

std::optional<std::filesystem::path> xdg_data_home() {
  if (auto xdg = env_text("XDG_DATA_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/') {
    return std::filesystem::path(*xdg);
  }
  if (auto home = home_dir_any()) return *home / ".local" / "share";
  return std::nullopt;
}

namespace {

std::optional<std::string> pointer_file_candidate() {
  auto content = read_file_text(home_dir() / ".tovu" / "work-dir");
  // A pointer file that is missing, not UTF-8 or only whitespace counts as none.
  if (!content || !is_valid_utf8(*content)) return std::nullopt;
  std::string trimmed = trim(*content);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

bool usable(const std::string& candidate) {
  return is_absolute_path(candidate) && volume_root_exists(candidate);
}

}  // namespace

std::filesystem::path resolve_work_dir() {
  // The else hangs on the variable being set, not on it being usable: with TOVU_WORK_DIR=data,
  // which is not absolute, the result is .tovu under home even if the pointer file names a good
  // folder.
  if (auto variable = env_text("TOVU_WORK_DIR")) {
    if (usable(*variable)) return *variable;
  } else if (auto pointer = pointer_file_candidate()) {
    if (usable(*pointer)) return *pointer;
  }
  return home_dir() / ".tovu";
}

std::string display_path(const std::filesystem::path& path) { return utf8_lossy(path.string()); }

}  // namespace tovu
