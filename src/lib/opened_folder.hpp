#pragma once
// Finding a file or folder once and acting on what was found. A folder is opened by walking
// its path one component at a time without following a link, and what is done afterwards
// (looking, moving, removing) is done relative to that open folder. A folder on the way that
// is swapped for a link, or for another folder, after it was opened changes nothing: the
// open folder is still the one that was looked at.
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "lib/files.hpp"
#include "lib/unique_fd.hpp"

namespace tovu {

// Which file a name led to when it was looked at.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
FileIdentity identity_of(const struct stat& status);

// Opens the folder that the absolute `path` names, walking it from "/" one component at a time
// and never following a link: a link or a file on the way fails (ENOTDIR), and so do
// ".." (EINVAL) and a relative path. A leading part that is one of the `trusted` folders, as
// written, is opened as its own path leads, links and all: that is the user's choice of
// folder, which nothing inside it can change.
UniqueFd open_folder_nofollow(const std::filesystem::path& path, std::error_code& error,
                              const std::vector<std::filesystem::path>& trusted = {});

// An entry of an opened folder: the folder, and the entry's name in it.
struct FoundEntry {
  UniqueFd folder;
  std::string name;
};
// The folder holding `path`, opened as open_folder_nofollow opens it, and the path's last
// component. A path without a file name fails with EINVAL.
std::optional<FoundEntry> find_entry_nofollow(
    const std::filesystem::path& path, std::error_code& error,
    const std::vector<std::filesystem::path>& trusted = {});

// The status of what `path` names, found as find_entry_nofollow finds it (the last component
// itself looked at, not followed); none when it cannot be found.
std::optional<struct stat> status_nofollow(const std::filesystem::path& path,
                                           const std::vector<std::filesystem::path>& trusted = {});

// The entry's own status (a link is looked at, not followed); none with `error` set.
std::optional<struct stat> entry_status(int folder, const std::string& name,
                                        std::error_code& error);
std::optional<struct stat> entry_status(int folder, const std::string& name);

// A folder inside an opened folder, opened without following a link.
UniqueFd open_child_folder(int folder, const std::string& name, std::error_code& error);

// The names in an opened folder, "." and ".." left out; none when it cannot be listed.
std::optional<std::vector<std::string>> entry_names(int folder);

// Renames an entry from one opened folder to another, never replacing what is at the target
// (EEXIST then). When `expected` is given, only that file is renamed: another one under the
// name, or one swapped in between looking and renaming (which is put back), fails with
// ESTALE. 0 on success, else the errno.
int move_entry(int from_folder, const std::string& from, int to_folder, const std::string& to,
               const std::optional<FileIdentity>& expected = std::nullopt);

// Moves the entry into `to_folder` under its own name or the first free numbered one; the
// name it got, or none with `error` set (the entry then stays where it was).
std::optional<std::string> move_entry_to_free_name(
    int from_folder, const std::string& from, int to_folder, std::error_code& error,
    const std::optional<FileIdentity>& expected = std::nullopt);

// A folder this user owns that no other account can add to or take from.
bool closed_to_others(const struct stat& folder);

// A path that reaches, through the kernel's own link for an open descriptor, exactly what `fd`
// holds (with a name: that name inside the folder `fd` holds), for helpers and programs that
// take a path: they act on what was found instead of looking its path up again.
std::filesystem::path path_through(int fd, const std::string& name = {});

// Whether `gid` is the user's own group in the usual way of one group for each user: the
// user's first group, named as the user, with nobody else named in it. A folder such a group
// may write is still the user's alone.
bool private_group(gid_t gid);

// Whether no account but this user (and root) can add, remove or rename entries in the folder
// `folder` holds: it is theirs, and nobody else may write it. A group write counts as the
// user's only for their own private group, and a POSIX ACL that names anyone with write does
// not (its mask shows as the group's bits).
bool only_user_can_change(int folder);

// Opens the regular file `path` names for reading, once, as open_regular_file does, but walking
// the path one name at a time: a link on the way is followed only where no other account can
// change it (its folder is one only the user can change, or a sticky folder and the link the
// user's or root's). A link another account could have put there fails with ELOOP, so a name
// swapped after someone looked at it never leads to one of the user's files.
std::optional<OpenedFile> open_file_walked(const std::filesystem::path& path,
                                           std::error_code& error);
// The folder `path` names, opened (O_PATH) by walking it as open_file_walked does.
UniqueFd open_folder_walked(const std::filesystem::path& path, std::error_code& error);

// True when no account but this process's own user and root can change what `name` in the
// folder leads to: the folder is theirs and writable by nobody else, or it is sticky and the
// entry is theirs.
bool name_held_by_user(const struct stat& folder, const struct stat& entry);

}  // namespace tovu
