#include "project.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "lib/opened_folder.hpp"
#include "lib/paths.hpp"
#include "naming/folder_name.hpp"
#include "output.hpp"

namespace tovu::standin {
namespace {

bool used_by_other_project(const sql::Database& db, const fs::path& folder,
                           const std::string& file_hash) {
  auto st = db.prepare("SELECT COUNT(*) FROM runs WHERE output_dir = ?1 AND file_hash != ?2");
  st.bind(1, folder.string());
  st.bind(2, file_hash);
  return st.step() && st.int64(0) > 0;
}

std::string numbered(const std::string& name, int n) {
  return n == 1 ? name : name + " (" + std::to_string(n) + ")";
}

// Whether each standard folder already in the project is one of Tovu's own.
bool standard_folders_own(const HeldFolder& project) {
  for (const char* sub : {"Highlight cut", "Clips", "Stills"}) {
    if (entry_status(project.fd.get(), sub) && !own_folder(project, sub, false)) return false;
  }
  return true;
}

// The folder at a stored path when it is one of Tovu's own: below the output or work folder
// (their own paths as they lead) no link is followed; elsewhere (an output folder of before) a
// link is followed only where no other account could have put it.
std::optional<HeldFolder> found_own(const fs::path& path) {
  std::error_code ec;
  const std::vector<fs::path> own = {output_root(), work_dir()};
  bool below_own = false;
  for (const auto& folder : own) below_own = below_own || is_within_lexically(path, folder);
  UniqueFd fd = below_own ? open_folder_nofollow(path, ec, own) : open_folder_walked(path, FollowLinks::WhereHeld, ec);
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid() ||
      !only_user_can_change(fd.get())) {
    return std::nullopt;
  }
  return HeldFolder{std::move(fd), path};
}

}  // namespace

std::string safe_name(const std::string& wanted) {
  return folder_safe_name(wanted).value_or("Tovu project");
}

HeldFolder project_folder(const sql::Database& db, const std::string& wanted_name,
                          const std::string& file_hash) {
  HeldFolder root = hold_folder(output_root());
  std::string name = safe_name(wanted_name);
  for (int n = 1;; ++n) {
    std::string candidate = numbered(name, n);
    if (used_by_other_project(db, root.path / candidate, file_hash)) continue;
    auto project = own_folder(root, candidate);
    if (project && standard_folders_own(*project)) return std::move(*project);
    if (n >= 10000) throw JobError{1, "Tovu couldn't find a free name for the project folder."};
  }
}

HeldFolder stored_own_folder(const fs::path& path) {
  if (auto folder = found_own(path)) return std::move(*folder);
  if (auto parent = found_own(path.parent_path()); parent && path.has_filename()) {
    return own_folder_or_fail(*parent, path.filename().string());
  }
  refuse_folder(path);
}

std::string free_cut_stem(const HeldFolder& project, const std::string& wanted) {
  std::string name = safe_name(wanted);
  for (int n = 1;; ++n) {
    std::string stem = numbered(name, n);
    bool taken = entry_status(project.fd.get(), "Highlight cut/" + stem + ".mp4") ||
                 entry_status(project.fd.get(), "Stills/" + stem + "_still1.jpg");
    if (!taken) return stem;
  }
}

}  // namespace tovu::standin
