#pragma once
// Walking a path one name at a time and holding every folder on the way open: without following
// any link, from "/" or from a folder the user chose (the nofollow forms), or following only the
// links the user alone can change (the walked forms), which is how every stored path is reached.
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "lib/files.hpp"
#include "lib/folder_entries.hpp"
#include "lib/unique_fd.hpp"

namespace tovu {

// Opens the folder that the absolute `path` names, walking it from "/" one component at a time
// and never following a link: a link or a file on the way fails (ENOTDIR), and so do
// ".." (EINVAL) and a relative path. A leading part that is one of the `trusted` folders, as
// written, is opened as its own path leads, links and all: that is the user's choice of
// folder, which nothing inside it can change.
UniqueFd open_folder_nofollow(const std::filesystem::path& path, std::error_code& error,
                              const std::vector<std::filesystem::path>& trusted = {});

// The folder holding `path`, opened as open_folder_nofollow opens it, and the path's last
// component. A path without a file name fails with EINVAL.
std::optional<FoundEntry> find_entry_nofollow(
    const std::filesystem::path& path, std::error_code& error,
    const std::vector<std::filesystem::path>& trusted = {});

// The status of what `path` names, found as find_entry_nofollow finds it (the last component
// itself looked at, not followed); none when it cannot be found.
std::optional<struct stat> status_nofollow(const std::filesystem::path& path,
                                           const std::vector<std::filesystem::path>& trusted = {});

// Which links on the way to a file are followed.
enum class FollowLinks {
  Never,      // none: a link anywhere fails (ELOOP, or ENOTDIR on the way)
  WhereHeld,  // one that only the user (or root) can change (name_held_by_user), as the
              // system would follow it; any other fails with changeable_route_error()
};

// Opens the regular file `path` names for reading, walking the path from "/" (a relative one
// from the current folder) one name at a time and holding every folder on the way open, so that
// what is opened is what the walk found, whatever the names lead to by then. A folder, FIFO,
// socket or device is refused (not_regular_file_error(), or EISDIR) before it is opened.
std::optional<OpenedFile> open_regular_file_walked(const std::filesystem::path& path,
                                                   FollowLinks links, std::error_code& error);
// The folder `path` names, opened (O_PATH), walked as open_regular_file_walked walks. A path
// with ".." in it fails with EINVAL.
UniqueFd open_folder_walked(const std::filesystem::path& path, FollowLinks links,
                            std::error_code& error);
// The folder holding `path`, walked as open_folder_walked walks (the user's own links followed,
// FollowLinks::WhereHeld), and the path's last component, not followed. A path without a file
// name fails with EINVAL. Every stored path Tovu acts on is reached so.
std::optional<FoundEntry> find_entry_walked(const std::filesystem::path& path,
                                            std::error_code& error);

}  // namespace tovu
