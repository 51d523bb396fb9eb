/*
 * Some of these functions only split and compare path text, while others ask the file system and
 * return nothing when it gives no usable answer. Containment joins the two: both paths are
 * resolved first, then compared component by component. No folder is kept open, so an answer
 * describes the disk only at the moment of the call.
 */
#include "lib/paths.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "lib/text.hpp"

namespace tovu {

std::vector<fs::path> components(const fs::path& path) {
  std::vector<fs::path> parts;
  for (const auto& part : path) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

bool is_absolute_path(const std::string& path) { return !path.empty() && path[0] == '/'; }

fs::path volume_root(const fs::path& path) {
  std::vector<fs::path> parts;
  for (const auto& part : path.relative_path()) {
    if (!part.empty()) parts.push_back(part);
  }
  if (parts.empty()) return "/";
  size_t depth = 1;
  // "/media/ann/disk/v" gives depth 3 and so "/media/ann/disk", while "/media/ann" has too few
  // parts and stays at "/media". The size checks also keep the loop below inside parts.
  if (parts[0] == "media" && parts.size() >= 3) depth = 3;
  if (parts[0] == "run" && parts.size() >= 4 && parts[1] == "media") depth = 4;
  if (parts[0] == "mnt" && parts.size() >= 2) depth = 2;
  fs::path root = "/";
  for (size_t i = 0; i < depth; ++i) root /= parts[i];
  return root;
}

bool volume_root_exists(const fs::path& path) {
  if (!is_absolute_path(path.string())) return false;
  struct stat st {};
  return ::stat(volume_root(path).c_str(), &st) == 0;
}

std::optional<fs::path> canonical_alias(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = path.is_absolute() ? path : fs::absolute(path, ec);
  if (ec) return std::nullopt;
  fs::path existing = absolute;
  std::vector<fs::path> missing;
  while (true) {
    // The last link is not followed here, so a dangling link counts as existing and makes
    // canonical fail below, rather than passing for a missing name.
    if (fs::exists(fs::symlink_status(existing, ec))) break;
    if (!existing.has_relative_path()) return std::nullopt;
    missing.push_back(existing.filename());
    existing = existing.parent_path();
  }
  fs::path resolved = fs::canonical(existing, ec);
  if (ec) return std::nullopt;
  // Missing names were gathered deepest first, so they are appended in reverse. A trailing slash
  // left an empty name, which is skipped.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (!it->empty()) resolved /= *it;
  }
  if (resolved == path) return std::nullopt;
  return resolved;
}

bool is_within_lexically(const fs::path& path, const fs::path& folder) {
  auto inner = components(path);
  auto outer = components(folder);
  // The size test must come before std::equal, which reads as many components from inner as outer
  // has.
  return !outer.empty() && outer.size() <= inner.size() &&
         std::equal(outer.begin(), outer.end(), inner.begin());
}

std::optional<fs::path> resolved_path(const fs::path& path) {
  if (path.empty()) return std::nullopt;
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(path, ec);
  if (ec) return std::nullopt;
  return resolved.lexically_normal();
}

std::optional<fs::path> path_below(const fs::path& path, const fs::path& folder) {
  auto inner = resolved_path(path);
  auto outer = resolved_path(folder);
  if (!inner || !outer || !is_within_lexically(*inner, *outer)) return std::nullopt;
  fs::path below;
  auto parts = components(*inner);
  // The leading "/" is a component too: for "/a/b/c" below "/a/b" the loop starts at index 3 and
  // yields "c".
  for (size_t i = components(*outer).size(); i < parts.size(); ++i) below /= parts[i];
  return below.empty() ? fs::path(".") : below;
}

bool is_within(const fs::path& path, const fs::path& folder) {
  return path_below(path, folder).has_value();
}

std::string cannot_open_text(const std::string& path) {
  return "\u201C" + path + "\u201D isn't a file Tovu can open.";
}

std::optional<std::string> check_source_paths(const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    if (!is_absolute_path(path)) return cannot_open_text(path);
  }
  return std::nullopt;
}

}  // namespace tovu
