#pragma once
// Finding again what Tovu made, by the path it stored. Below the folders Tovu writes to (the
// output folder and the work folder, as the settings name them) no link is followed; what was
// made in an output folder since changed in the settings is reached through links only the user
// can have put, as the user's own "Videos" that is a link to another disk.
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "lib/opened_folder.hpp"
#include "lib/paths.hpp"

namespace tovu {

// The folder `path` names: below one of the `trusted` folders opened as open_folder_nofollow
// opens it, elsewhere walked as open_folder_walked walks it with FollowLinks::WhereHeld. ".."
// and a relative path fail (EINVAL).
inline UniqueFd open_stored_folder(const std::filesystem::path& path, std::error_code& error,
                                   const std::vector<std::filesystem::path>& trusted) {
  bool below_trusted = false;
  for (const std::filesystem::path& folder : trusted)
    below_trusted = below_trusted || (folder.is_absolute() && is_within_lexically(path, folder));
  if (!path.is_absolute() || below_trusted) return open_folder_nofollow(path, error, trusted);
  for (const std::filesystem::path& part : path.relative_path()) {
    if (part == "..") {
      error = std::error_code(EINVAL, std::system_category());
      return {};
    }
  }
  return open_folder_walked(path, FollowLinks::WhereHeld, error);
}

// The folder holding `path`, opened as open_stored_folder opens it, and the path's last name.
inline std::optional<FoundEntry> find_stored_entry(
    const std::filesystem::path& path, std::error_code& error,
    const std::vector<std::filesystem::path>& trusted) {
  const std::filesystem::path name = path.filename();
  if (name.empty() || name == "." || name == "..") {
    error = std::error_code(EINVAL, std::system_category());
    return std::nullopt;
  }
  UniqueFd folder = open_stored_folder(path.parent_path(), error, trusted);
  if (!folder) return std::nullopt;
  return FoundEntry{std::move(folder), name.string()};
}

}  // namespace tovu
