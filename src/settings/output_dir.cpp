/*
 * Works out where finished videos go and judges whether a folder may hold them. resolve_output_dir
 * takes the first source that yields a path and asks xdg_videos_dir when neither the environment
 * nor the settings name one. Its result does not pass through is_own_folder, so a caller that
 * needs that judgement asks for it separately. Folders are compared as lists from path_components,
 * so doubled or trailing slashes make no difference.
 */
#include "settings/output_dir.hpp"

#include <sstream>

#include "lib/files.hpp"
#include "lib/paths.hpp"
#include "lib/text.hpp"
#include "folders/work_dir.hpp"
#include "settings/settings_file.hpp"

namespace tovu {
namespace fs = std::filesystem;

namespace {

// The value of a user-dirs.dirs line: a double-quoted text with backslash escapes.
std::optional<std::string> unquote(std::string_view value) {
  // The size test comes first because a lone quote is both front and back.
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
  std::string out;
  for (size_t i = 1; i + 1 < value.size(); ++i) {
    // The bound keeps the closing quote from being taken as escaped: "a\$b" gives a$b, while a
    // backslash just before the last quote stays as text.
    if (value[i] == '\\' && i + 2 < value.size()) ++i;
    out += value[i];
  }
  return out;
}

}  // namespace

std::optional<fs::path> xdg_videos_dir() {
  auto config = xdg_config_home();
  if (!config) return std::nullopt;
  auto content = read_file_text(*config / "user-dirs.dirs");
  if (!content) return std::nullopt;
  std::istringstream lines(*content);
  std::optional<std::string> value;
  for (std::string line; std::getline(lines, line);) {
    std::string text = trim(line);
    if (text.empty() || text[0] == '#') continue;
    auto equals = text.find('=');
    if (equals == std::string::npos || trim(text.substr(0, equals)) != "XDG_VIDEOS_DIR") continue;
    // A later line that is not properly quoted also replaces an earlier good value, leaving none.
    value = unquote(trim(text.substr(equals + 1)));  // the last line naming it wins
  }
  if (!value || !is_valid_utf8(*value)) return std::nullopt;
  fs::path folder;
  // The sixth character is checked so that "$HOMEX/a" is not read as lying in the home folder; it
  // ends up refused as relative.
  if (value->rfind("$HOME", 0) == 0 && (value->size() == 5 || (*value)[5] == '/')) {
    auto home = home_dir_any();
    if (!home) return std::nullopt;
    // Leading slashes must go, since joining an absolute right-hand path would discard the home
    // folder.
    std::string rest = value->substr(5);
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    if (rest.empty()) return std::nullopt;  // the home folder itself: switched off
    folder = *home / rest;
  } else if (!value->empty() && (*value)[0] == '/') {
    folder = *value;
  } else {
    return std::nullopt;
  }
  if (folder.relative_path().empty()) return std::nullopt;  // a bare root has no parent
  // Catches the home folder written out in full; the text is compared without resolving links.
  if (auto home = home_dir_any(); home && path_components(folder) == path_components(*home)) {
    return std::nullopt;
  }
  return folder;
}

std::vector<std::string> path_components(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  // "/a//b/" gives a and b; an empty path gives an empty list.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool is_own_folder(const std::string& path) {
  if (!is_absolute_path(path) || path.find('\0') != std::string::npos) return false;
  // Judged by where it leads: a link to "/" or "/usr/../etc" is the folder it names.
  auto real = resolved_path(path);
  if (!real) return false;
  std::error_code ec;
  auto status = fs::status(*real, ec);
  if (fs::exists(status) && !fs::is_directory(status)) return false;
  std::vector<std::string> parts = path_components(real->string());
  // A removable volume's mount point stands for a drive root; elsewhere "/" does.
  size_t root_depth = path_components(volume_root(*real).string()).size();
  // With a volume at /media/u/disk the root depth is 3, so /media/u/disk/a/b has depth 2 and
  // passes, while /media/u/disk/a has 1 and fails. The min keeps the unsigned subtraction from
  // wrapping.
  size_t depth = parts.size() - (root_depth > 1 ? std::min(root_depth, parts.size()) : 0);
  if (depth < 2) return false;
  fs::path home = home_dir();
  if (home.empty()) return true;
  // Home is resolved too, so a linked home still matches; if that fails it is compared as written.
  return parts != path_components(resolved_path(home).value_or(home).string());
}

fs::path resolve_output_dir() {
  if (auto variable = env_text("TOVU_OUTPUT_DIR"); variable && !is_blank(*variable)) {
    return *variable;
  }
  if (std::string stored = load_settings().output_dir; !is_blank(stored)) return stored;
  if (auto videos = xdg_videos_dir()) return *videos / "Tovu";
  if (auto home = home_dir_any()) return *home / "Videos" / "Tovu";
  return resolve_work_dir() / "out";
}

}  // namespace tovu
