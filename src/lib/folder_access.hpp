#pragma once
// Who may change a folder: whether an account other than the user and root can add, remove or
// rename what it holds, or get to it at all, and whether what was found is the user's own.
#include <sys/stat.h>
#include <sys/types.h>

namespace tovu {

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

// Whether another account can add, remove or rename what the folder held open holds: it may
// (others_can_change) and it can get there (others_can_reach). True when it cannot be looked at.
bool changeable_by_others(int folder);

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

// Said where Tovu will not go through a folder another account can change.
inline constexpr const char* kChangeableRoute =
    "Another account on this computer can change a folder on the way there, so Tovu won't open "
    "it.";

}  // namespace tovu
