#include "lib/entry_moves.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "lib/drive_of.hpp"
#include "lib/files.hpp"
#include "lib/folder_access.hpp"
#include "lib/opened_folder_shared.hpp"
#include "lib/same_entry.hpp"

namespace tovu {

namespace {

// Renames when the name `to` is seen free: the form left on a drive that can neither rename
// without replacing nor link.
int rename_once_free(int from_folder, const std::string& from, int to_folder,
                     const std::string& to) {
  struct stat there {};
  if (::fstatat(to_folder, to.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
    if (from == to || !same_entry(from_folder, from, to_folder, to)) return EEXIST;
  } else if (errno != ENOENT) {
    return errno;
  }
  return ::renameat(from_folder, from.c_str(), to_folder, to.c_str()) == 0 ? 0 : errno;
}

// renameat2 without replacing. A file system without the flag (FUSE ones such as exFAT or
// bindfs, some network shares) gets the safest form it has: into a folder no other account can
// change, a plain rename once the name is seen free, since only this user could take it
// meanwhile; elsewhere a hard link and an unlink, which fail as well when the name is taken;
// and where the drive cannot link (exFAT, FAT) or the entry is a folder, a plain rename once the
// name is seen free.
int rename_unless_taken(int from_folder, const std::string& from, int to_folder,
                        const std::string& to) {
  if (::renameat2(from_folder, from.c_str(), to_folder, to.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  // On a drive that folds case the new spelling of a name reaches the entry itself, which the
  // system counts as taken before the drive is asked: only the case changes.
  const int refused = errno;
  if (refused == EEXIST && from != to && same_entry(from_folder, from, to_folder, to))
    return ::renameat(from_folder, from.c_str(), to_folder, to.c_str()) == 0 ? 0 : errno;
  if (refused != EINVAL && refused != ENOSYS) return refused;
  if (only_user_can_change(to_folder)) return rename_once_free(from_folder, from, to_folder, to);
  if (::linkat(from_folder, from.c_str(), to_folder, to.c_str(), 0) != 0) {
    if (errno == EPERM || errno == ENOSYS || errno == EOPNOTSUPP)
      return rename_once_free(from_folder, from, to_folder, to);
    return errno;
  }
  if (::unlinkat(from_folder, from.c_str(), 0) != 0) {
    int error = errno;
    ::unlinkat(to_folder, to.c_str(), 0);
    return error;
  }
  return 0;
}

}  // namespace

int move_entry(int from_folder, const std::string& from, int to_folder, const std::string& to,
               const std::optional<FileIdentity>& expected, bool* not_put_back,
               const MovePauses* pauses) {
  if (not_put_back) *not_put_back = false;
  // A folder moves only on a drive that keeps what is in it when it is renamed.
  if (auto status = entry_status(from_folder, from);
      status && S_ISDIR(status->st_mode) && !renames_folders(from_folder))
    return EOPNOTSUPP;
  if (expected) {
    std::error_code error;
    auto found = entry_status(from_folder, from, error);
    if (!found) return error.value();
    if (identity_of(*found) != *expected) return ESTALE;
  }
  if (pauses && pauses->before_rename) pauses->before_rename();
  if (int error = rename_unless_taken(from_folder, from, to_folder, to)) return error;
  if (!expected) return 0;
  auto arrived = entry_status(to_folder, to);
  if (arrived && identity_of(*arrived) == *expected) return 0;
  // Something else took the name between looking and renaming: it goes back untouched, and
  // when it cannot, the caller hears where it is.
  if (pauses && pauses->before_put_back) pauses->before_put_back();
  if (rename_unless_taken(to_folder, to, from_folder, from) != 0 && not_put_back) {
    *not_put_back = true;
  }
  return ESTALE;
}

std::optional<std::string> move_entry_to_free_name(int from_folder, const std::string& from,
                                                   int to_folder, std::error_code& error,
                                                   const std::optional<FileIdentity>& expected) {
  for (int n = 1; n <= 100000; ++n) {
    std::string candidate = numbered_name(from, n);
    int failure = move_entry(from_folder, from, to_folder, candidate, expected);
    if (failure == 0) {
      error.clear();
      return candidate;
    }
    if (failure != EEXIST) {
      error = system_error(failure);
      return std::nullopt;
    }
  }
  error = system_error(EEXIST);
  return std::nullopt;
}

std::optional<std::string> link_entry_to_free_name(int from_folder, const std::string& from,
                                                   int held, const struct stat& status,
                                                   int to_folder, std::error_code& error,
                                                   const MovePauses* pauses) {
  const std::string through = "/proc/self/fd/" + std::to_string(held);
  std::string linked;
  for (int n = 1; n <= 100000 && linked.empty(); ++n) {
    std::string candidate = numbered_name(from, n);
    if (::linkat(AT_FDCWD, through.c_str(), to_folder, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      linked = candidate;
    } else if (errno != EEXIST) {
      error = system_error(errno);
      return std::nullopt;
    }
  }
  if (linked.empty()) {
    error = system_error(EEXIST);
    return std::nullopt;
  }
  if (pauses && pauses->before_rename) pauses->before_rename();
  auto there = entry_status(from_folder, from);
  int failure = 0;
  if (!there || identity_of(*there) != identity_of(status))
    failure = ESTALE;
  else if (::unlinkat(from_folder, from.c_str(), 0) != 0)
    failure = errno;
  if (failure == 0) {
    error.clear();
    return linked;
  }
  // The link made above goes again, only while it is still the file's.
  if (auto made = entry_status(to_folder, linked); made && identity_of(*made) == identity_of(status))
    ::unlinkat(to_folder, linked.c_str(), 0);
  error = system_error(failure);
  return std::nullopt;
}

}  // namespace tovu
