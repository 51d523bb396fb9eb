/*
 * Deletes a file or a whole folder tree through opened folder descriptors, comparing identities
 * before each removal. remove_entry_tree and empty_held_folder call each other, going one level
 * down each time. A dead job's leftover takes the same path once left_by_dead_job has locked it. A
 * false result can leave a tree partly removed.
 */
#include "lib/entry_removal.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "lib/folder_access.hpp"

namespace tovu {

namespace {

// Empties the folder held open as `folder` (readable), leaving what another account can change.
bool empty_held_folder(int folder) {
  auto names = entry_names(folder);
  if (!names) return false;
  bool emptied = true;
  for (const std::string& name : *names) {
    auto status = entry_status(folder, name);
    if (!status) {
      emptied = false;
      continue;
    }
    // The call stands before `&& emptied`, so one entry that stays doesn't keep the rest from
    // being tried.
    emptied = remove_entry_tree(folder, name, identity_of(*status)) && emptied;
  }
  return emptied;
}

}  // namespace

UniqueFd left_by_dead_job(int folder, const std::string& name) {
  UniqueFd held(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!held) return held;
  struct stat status {};
  if (::fstat(held.get(), &status) != 0 ||
      !(S_ISREG(status.st_mode) || S_ISDIR(status.st_mode))) {
    errno = EPERM;
    return UniqueFd();
  }
  while (::flock(held.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    errno = EBUSY;
    return UniqueFd();
  }
  // The name may have passed to another file between the open and the lock, so it is looked up
  // again.
  auto there = entry_status(folder, name);
  if (!there || identity_of(*there) != identity_of(status)) {
    errno = EBUSY;
    return UniqueFd();
  }
  return held;
}

bool remove_if_left_by_dead_job(int folder, const std::string& name) {
  UniqueFd held = left_by_dead_job(folder, name);
  if (!held) return errno == ENOENT;
  // `held` lives until the return, so the lock covers the whole removal.
  struct stat dead {};
  return ::fstat(held.get(), &dead) == 0 && remove_entry_tree(folder, name, identity_of(dead));
}

bool remove_entry_tree(int parent, const std::string& name, const FileIdentity& expected) {
  auto status = entry_status(parent, name);
  if (!status || identity_of(*status) != expected) return false;
  if (!S_ISDIR(status->st_mode)) return ::unlinkat(parent, name.c_str(), 0) == 0;
  UniqueFd folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat held {};
  // The identity is checked again on the descriptor, and emptying comes last, so nothing inside is
  // touched unless the earlier checks pass.
  if (!folder || ::fstat(folder.get(), &held) != 0 || identity_of(held) != expected ||
      changeable_by_others(folder.get()) || !empty_held_folder(folder.get())) {
    return false;
  }
  // The folder is removed by its name only while that name still leads to the folder emptied;
  // the removal itself refuses a folder with anything in it.
  status = entry_status(parent, name);
  return status && identity_of(*status) == expected &&
         ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace tovu
