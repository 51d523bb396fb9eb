#pragma once
// An output folder that another account (uid 4242) can write, and a folder of that account's
// files that it swaps in for one of the user's folders: as a link to it, or the folder itself
// under the user's folder's name.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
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
