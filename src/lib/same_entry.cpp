/*
 * Decides whether two spellings lead to the same entry, by asking the folder itself instead of
 * assuming how it treats case. Identities are compared first, and the folder's listing is
 * consulted when they differ. Whole paths are checked by recursion, parents before children.
 */
#include "lib/same_entry.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/folder_entries.hpp"
#include "lib/unicode.hpp"
#include "lib/unique_fd.hpp"

namespace tovu {

std::optional<std::string> listed_name(int folder, const std::string& name) {
  if (!entry_status(folder, name)) return std::nullopt;
  auto names = entry_names(folder);
  // The entry was found but the folder cannot be listed, so the caller's spelling stands.
  if (!names) return name;
  std::optional<std::string> folded;
  const std::string wanted = fold_case(name);
  for (const std::string& listed : *names) {
    // An exact match wins even after a case-folded one was noted.
    if (listed == name) return name;
    if (fold_case(listed) == wanted) {
      if (folded) return name;  // more than one spelling listed: none can be told apart
      folded = listed;
    }
  }
  return folded.value_or(name);
}

bool same_entry(int from_folder, const std::string& from, int to_folder, const std::string& to) {
  auto source = entry_status(from_folder, from);
  auto target = entry_status(to_folder, to);
  if (!source || !target) return false;
  if (identity_of(*source) == identity_of(*target)) return true;
  struct stat a {}, b {};
  if (from == to || ::fstat(from_folder, &a) != 0 || ::fstat(to_folder, &b) != 0 ||
      identity_of(a) != identity_of(b))
    return false;
  // This works one way: "clip" matches from "Clip" only if the folder lists "Clip" and no other
  // fitting spelling.
  return listed_name(to_folder, to) == from;
}

bool spells_folder(const std::filesystem::path& spelt, const std::filesystem::path& folder) {
  if (spelt == folder) return true;
  const std::string name = spelt.filename().string(), wanted = folder.filename().string();
  // Names are compared before any folder is opened, and an empty name ends the recursion at the
  // root.
  if (name.empty() || wanted.empty() || fold_case(name) != fold_case(wanted) ||
      !spells_folder(spelt.parent_path(), folder.parent_path()))
    return false;
  if (name == wanted) return true;
  UniqueFd parent(::open(folder.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Both orders are tried because the listing check in same_entry looks up only its second name.
  return parent && (same_entry(parent.get(), name, parent.get(), wanted) ||
                    same_entry(parent.get(), wanted, parent.get(), name));
}

}  // namespace tovu
