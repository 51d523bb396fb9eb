#pragma once
// An output folder that another account (uid 4242) can write, and a folder of that account's
// files that it swaps in for one of the user's folders: as a link to it, or the folder itself
// under the user's folder's name.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <cstdint>
#include <string>

namespace tovu::testing {

inline constexpr uid_t kOtherUser = 4242;

enum class Swap { Link, Theirs };

inline const char* swap_name(Swap how) {
  return how == Swap::Link ? "a link" : "their folder";
}

// Everything from `top` down becomes the other account's.
inline void give_to_other_user(const std::filesystem::path& top) {
  ::lchown(top.c_str(), kOtherUser, kOtherUser);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(top))
    ::lchown(entry.path().c_str(), kOtherUser, kOtherUser);
}

// Gives the folder a POSIX access ACL on top of its owner's and others' permissions: a named
// entry for the account `uid` (or, with `group`, for the group `uid`) with read, write and
// search, the owning group with `group_bits` and a mask that lets writing through. The mode's
// group bits then show the mask (rwx), as `ls -l` does. True when the file system took it.
inline bool give_acl_write(const std::filesystem::path& folder, uint32_t uid, bool group = false,
                           uint16_t group_bits = 05) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return false;
  std::string bytes;
  auto put = [&](uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  auto entry = [&](uint16_t tag, uint16_t permissions, uint32_t id) {
    put(tag, 2);
    put(permissions, 2);
    put(id, 4);
  };
  put(2, 4);
  entry(0x01, (st.st_mode >> 6) & 07, 0xffffffff);  // the owner
  if (!group) entry(0x02, 07, uid);                  // the named account
  entry(0x04, group_bits, 0xffffffff);               // the owning group
  if (group) entry(0x08, 07, uid);                   // the named group
  entry(0x10, 07, 0xffffffff);                       // the mask
  entry(0x20, st.st_mode & 07, 0xffffffff);          // others
  return ::setxattr(folder.c_str(), "system.posix_acl_access", bytes.data(), bytes.size(), 0) == 0;
}

// Moves `folder` aside to "<folder>.away" and puts the other account's folder `theirs` in its
// place, as a link or itself. Gives where the other account's files now are.
inline std::filesystem::path swap_in(const std::filesystem::path& folder,
                                     const std::filesystem::path& theirs, Swap how) {
  std::filesystem::path away = folder;
  away += ".away";
  std::filesystem::rename(folder, away);
  if (how == Swap::Link) {
    std::filesystem::create_symlink(theirs, folder);
    return theirs;
  }
  std::filesystem::rename(theirs, folder);
  return folder;
}

// The entries below a folder as relative paths, links not followed.
inline std::set<std::string> tree_of(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec))
    names.insert(it->path().lexically_relative(folder).string());
  return names;
}

}  // namespace tovu::testing
