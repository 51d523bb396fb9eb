#pragma once
// Finding a file or folder once and acting on what was found. A folder is opened by walking
// its path one component at a time without following a link, and what is done afterwards
// (looking, moving, removing) is done relative to that open folder. A folder on the way that
// is swapped for a link, or for another folder, after it was opened changes nothing: the
// open folder is still the one that was looked at.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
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

// Called by move_entry between its steps. Only tests pass them, to change names in between.
struct MovePauses {
  std::function<void()> before_rename;    // after the entry was looked at
  std::function<void()> before_put_back;  // when something else arrived and is to go back
};

// Renames an entry from one opened folder to another, never replacing what is at the target
// (EEXIST then). On a file system without the no-replace rename the move is made in the safest
// form it has: a hard link and an unlink where another account can change the target's folder
// and the drive links, else a plain rename once the name is seen free. When `expected` is
// given, only that file is renamed: another one under the
// name, or one swapped in between looking and renaming (which is put back), fails with
// ESTALE. When what arrived cannot be put back (its old name was taken meanwhile), it stays
// under `to` and `not_put_back`, when given, is set. 0 on success, else the errno.
int move_entry(int from_folder, const std::string& from, int to_folder, const std::string& to,
               const std::optional<FileIdentity>& expected = std::nullopt,
               bool* not_put_back = nullptr, const MovePauses* pauses = nullptr);

// Moves the entry into `to_folder` under its own name or the first free numbered one; the
// name it got, or none with `error` set (the entry then stays where it was).
std::optional<std::string> move_entry_to_free_name(
    int from_folder, const std::string& from, int to_folder, std::error_code& error,
    const std::optional<FileIdentity>& expected = std::nullopt);

// Moves exactly the file `held` is open on (`status` its own), found as `from` in
// `from_folder`, into `to_folder` under its own name or the first free numbered one. For a
// folder another account can change, where `from` could be exchanged for another file between
// looking and renaming: the file is linked into `to_folder` through the descriptor held, so
// nothing else can arrive there, and its old name is then taken away only while it still leads
// to that file; else the new link goes again (ESTALE). The name it got, or none with `error`
// set; a drive without hard links answers as the link does (EPERM, EOPNOTSUPP, EXDEV, EMLINK).
// `pauses->before_rename`, which only tests pass, is called between the link and the look.
std::optional<std::string> link_entry_to_free_name(int from_folder, const std::string& from,
                                                   int held, const struct stat& status,
                                                   int to_folder, std::error_code& error,
                                                   const MovePauses* pauses = nullptr);

// Whether the user's own group, in the usual way of one group for each user: the user's first
// group, named as the user, with nobody else named in it and no other account's first group. A folder such a group may write is
// still the user's alone.
bool private_group(gid_t gid);
// Whether root's own group with nobody but root in it, as a folder of the system's that only
// root and the accounts its ACL names may enter (the user's folder under /media) is root's group's.
bool root_group_alone(gid_t gid);

// True when an account other than this process's user and root can add, remove or rename what
// the folder `status` holds: it belongs to another account, or another account may write it
// through its mode (others, or a group other than the user's private group or root's
// group alone) or through an entry
// of its POSIX ACL (a named user or group, the owning group, as the mask lets them through).
// `folder` is the folder held open, for reading its ACL; without it (-1) any group write counts.
bool others_can_change(int folder, const struct stat& status);

// True unless the folder held open lies on a drive of the user's alone (on_private_mount), or
// it or a folder above it up to "/" is one that no account but the user and root may enter
// (search): a folder below such a one is out of every other
// account's reach, whatever its own mode shows, as a drive mounted under a folder of the
// user's alone shows every folder as everyone's.
bool others_can_reach(int folder);

// Whether what `fd` holds lies on a FUSE drive this user mounted for themselves alone (without
// allow_other): the system lets no other account in, root included, whatever owners and modes
// the drive shows.
bool on_private_mount(int fd);

// Whether another account can add, remove or rename what the folder held open holds: it may
// (others_can_change) and it can get there (others_can_reach). True when it cannot be looked at.
bool changeable_by_others(int folder);

// Whether the drive holding `fd` sets the owner and mode of every file by how it was mounted
// (FAT, exFAT, NTFS, SMB shares, and the FUSE drives of those): every file there shows one owner,
// and every account that may enter the drive has the same power over every file.
bool owners_set_by_mount(int fd);

// Whether the drive holding `fd` keeps what is in a folder when the folder is renamed: not so
// FAT through fusefat, which loses it. move_entry moves no folder there (EOPNOTSUPP).
bool renames_folders(int fd);

// Whether what `status` describes, on the drive holding `fd`, is the user's own: owned by this
// user, or on a drive where the owner shown is no account's doing (on_private_mount,
// owners_set_by_mount). What the rule keeps Tovu from is being tricked by another account:
// adopting a folder or file it owns, following a link it could have put. A folder of the user's
// own, reached by the walk and held open, is used whatever mode the drive shows: every step
// inside it goes through what was opened, never replaces a name it did not claim and takes no
// entry of another account's.
bool users_own(int fd, const struct stat& status);
// A folder (`folder` held open, `status` its own) that is the user's own, as users_own says.
bool users_own_folder(int folder, const struct stat& status);

// A path that reaches, through the kernel's own link for an open descriptor, exactly what `fd`
// holds (with a name: that name inside the folder `fd` holds), for helpers and programs that
// take a path: they act on what was found instead of looking its path up again.
std::filesystem::path path_through(int fd, const std::string& name = {});

// Whether no account but this user (and root) can add, remove or rename entries in the folder
// `folder` holds: a folder, and changeable_by_others says no.
bool only_user_can_change(int folder);


// True when no account but this process's own user and root can change what `name` in the
// folder leads to: the folder is theirs and no other account can change it
// (others_can_change) or get to it (others_can_reach), or it is sticky and the entry is theirs,
// or it lies on a drive of the user's alone (on_private_mount), whatever owner that shows, or,
// for anything but a link, on a drive whose owners the mount sets (owners_set_by_mount).
// `folder_fd` as for others_can_change.
bool name_held_by_user(int folder_fd, const struct stat& folder, const struct stat& entry);

// Removes the entry `name` of the opened folder `parent` when it is still the file or folder
// `expected`, a folder with everything in it: each entry is looked at without following a link
// and removed from the folder held open above it, and each folder below is opened from that
// folder. A folder another account can change and get to (changeable_by_others) is left with
// what is in it, and so is every folder above it. True when all of it is gone.
bool remove_entry_tree(int parent, const std::string& name, const FileIdentity& expected);

// What an engine job makes beside the files it writes, named with this prefix: its partial
// files (".tovu-partial-<pid>-…") and its claims of names (".tovu-partial-claim-<name>").
inline constexpr const char* kJobPartialPrefix = ".tovu-partial-";
// A job locks each partial file or claim it makes for as long as it lives (the process that
// holds it, however it ends): the entry `name` of the opened folder, a regular file or folder
// found there unlocked, was left by a job that died. Answers it opened without following a
// link and locked (so no job takes it meanwhile), still under its name; none when it is not a
// dead job's, or is on a drive without locks (where nothing is ever taken for a dead job's);
// errno ENOENT when nothing is there.
UniqueFd left_by_dead_job(int folder, const std::string& name);
// Removes the entry `name` of the opened folder, a folder with everything in it, when a job that
// died left it (left_by_dead_job): never what a live job holds, nor anything swapped in under the
// name meanwhile. True when it is gone (or was never there).
bool remove_if_left_by_dead_job(int folder, const std::string& name);

// Said where Tovu will not go through a folder another account can change.
inline constexpr const char* kChangeableRoute =
    "Another account on this computer can change a folder on the way there, so Tovu won't open "
    "it.";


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
