#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "clips/clips_file.hpp"
#include "command/command.hpp"
#include "folders/app_db.hpp"
#include "folders/work_dir.hpp"
#include "lib/digest.hpp"
#include "lib/files.hpp"
#include "lib/opened_folder.hpp"
#include "library/deletion.hpp"
#include "library/deletion_steps.hpp"
#include "media/caches.hpp"

namespace tovu::library {
namespace {

namespace fs = std::filesystem;

bool taken(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// "{hash}-{stamp}Z.json", then "{hash}-{stamp}Z (2).json"...: the `n`th name to try.
std::string set_aside_name(const std::string& hash, const std::string& now, int n) {
  std::string stamp;
  for (char c : now.substr(0, 19)) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) stamp += c;
  }
  std::string base = hash + "-" + stamp + "Z";
  return n < 2 ? base + ".json" : base + " (" + std::to_string(n) + ").json";
}

// What Tovu made in its work folder: a file or folder of this user's, not a link. Another
// account's entry under one of its names is not Tovu's to move or remove.
bool made_here(const std::optional<struct stat>& found, mode_t kind) {
  return found && (found->st_mode & S_IFMT) == kind && found->st_uid == ::geteuid();
}

// The work folder's own path, links and all, is the user's choice; below it no link is followed.
std::vector<fs::path> work_folder() { return {resolve_work_dir()}; }

}  // namespace

void set_clips_file_aside(const std::string& hash, const std::string& now) {
  auto path = resolve_clip_list_path(hash);
  if (!path) return;
  ClipListLock guard(*path);
  // The clips folder is opened once; the file is looked at and moved in it, and "deleted" is
  // made and opened inside it, so a folder on the way swapped for a link leads nowhere.
  std::error_code ec;
  auto found = find_entry_nofollow(*path, ec, work_folder());
  if (!found || !made_here(entry_status(found->folder.get(), found->name), S_IFREG)) return;
  // The engine takes the file's advisory lock too; the file is moved whole either way.
  std::string lock_error;
  auto file_lock = FileLock::acquire(lock_path_for(*path), lock_error);
  auto status = entry_status(found->folder.get(), found->name);
  if (!made_here(status, S_IFREG)) return;
  UniqueFd deleted;
  if (::mkdirat(found->folder.get(), "deleted", 0777) != 0 && errno != EEXIST)
    ec = std::error_code(errno, std::system_category());
  else
    deleted = open_child_folder(found->folder.get(), "deleted", ec);
  for (int n = 1; deleted; ++n) {
    int error = move_entry(found->folder.get(), found->name, deleted.get(),
                           set_aside_name(hash, now, n), identity_of(*status));
    if (error == EEXIST) continue;
    ec = std::error_code(error, std::system_category());
    break;
  }
  if (ec) throw CommandError(std::string(kClipsNotSetAside) + " (" + ec.message() + ")");
}

namespace {

int64_t count_of(const sql::Database& db, const char* statement, const std::string& hash,
                 const std::string* reel = nullptr) {
  sql::Statement st = db.prepare(statement);
  st.bind(1, hash);
  if (reel) st.bind(2, *reel);
  return st.step() ? st.int64(0) : -1;
}

}  // namespace

// The reel's members that no other project, run, label, proposal or clips file uses.
std::vector<std::string> free_members(const EngineDb& db, const std::string& reel) {
  std::vector<std::string> members;
  if (!db.has_reels()) return members;
  std::vector<std::string> listed;
  try {
    sql::Statement st =
        db.prepare("SELECT DISTINCT file_hash FROM reel_members WHERE reel_hash = ?1");
    st.bind(1, reel);
    while (st.step()) listed.push_back(st.text(0));
  } catch (const sql::Error&) {
    return members;
  }
  bool opened = db.has_table("opened");
  for (const std::string& member : listed) {
    if (!is_file_hash(member)) continue;
    try {
      bool used =
          count_of(db, "SELECT COUNT(*) FROM runs WHERE file_hash = ?1", member) != 0 ||
          count_of(db, "SELECT COUNT(*) FROM labels WHERE file_hash = ?1", member) != 0 ||
          count_of(db, "SELECT COUNT(*) FROM proposals WHERE file_hash = ?1", member) != 0 ||
          (opened &&
           count_of(db, "SELECT COUNT(*) FROM opened WHERE file_hash = ?1", member) != 0) ||
          count_of(db,
                   "SELECT COUNT(*) FROM reel_members WHERE file_hash = ?1 AND "
                   "reel_hash != ?2",
                   member, &reel) != 0;
      if (used) continue;
    } catch (const sql::Error&) {
      continue;
    }
    if (taken(clips_folder() / (member + ".json"))) continue;
    members.push_back(member);
  }
  return members;
}

namespace {

// The contents of an opened folder, each removed through it: "/proc/self/fd/N" names the folder
// opened, whatever its path leads to now, and remove_all follows no link below it.
void empty_opened_folder(int folder, const fs::path& shown_as) {
  const fs::path opened = path_through(folder);
  for (const std::string& name : entry_names(folder).value_or(std::vector<std::string>{})) {
    std::error_code ec;
    fs::remove_all(opened / name, ec);
    if (ec) note_line("could not remove " + shown(shown_as / name) + ": " + ec.message());
  }
}

}  // namespace

std::optional<uint64_t> remove_working_copies(const std::string& hash,
                                              const std::vector<std::string>& members) {
  const fs::path work = resolve_work_dir();
  std::vector<std::pair<fs::path, std::string>> copies{{work / "media", hash}};
  for (const auto& member : members) copies.emplace_back(work / "media", member);
  copies.emplace_back(work / "cache" / "premade", hash);
  struct Copy {
    const fs::path& parent;
    const std::string& name;
    UniqueFd above, folder;
    struct stat status {};
  };
  std::vector<Copy> found;
  // A preview being made meanwhile, by a job of another window, holds its folder's lock: then
  // every copy stays. Each lock taken here is held until the copies are gone.
  std::vector<FileLock> previews;
  for (const auto& [parent, name] : copies) {
    // The copy's folder is found once, opened without following a link below the work folder,
    // and only the user's own folder is emptied and removed.
    std::error_code ec;
    Copy copy{parent, name, open_folder_nofollow(parent, ec, work_folder()), UniqueFd()};
    if (copy.above) copy.folder = open_child_folder(copy.above.get(), name, ec);
    if (!copy.folder || ::fstat(copy.folder.get(), &copy.status) != 0 ||
        !made_here(copy.status, S_IFDIR))
      continue;
    if (parent.filename() == "media") {
      std::string error;
      auto preview = FileLock::try_acquire(path_through(copy.folder.get(), "prepare.lock"), error);
      if (!preview && error.empty()) return std::nullopt;
      if (preview) previews.push_back(std::move(*preview));
    }
    found.push_back(std::move(copy));
  }
  uint64_t freed = 0;
  for (const Copy& copy : found) {
    const fs::path& parent = copy.parent;
    const std::string& name = copy.name;
    const UniqueFd& above = copy.above;
    const UniqueFd& folder = copy.folder;
    const struct stat& status = copy.status;
    const fs::path opened = path_through(folder.get());
    uint64_t before = folder_size(opened);
    empty_opened_folder(folder.get(), parent / name);
    uint64_t after = folder_size(opened);
    freed += before > after ? before - after : 0;
    // Removed by name only while the name still leads to the folder emptied; the removal
    // itself refuses a folder with anything in it.
    auto now = entry_status(above.get(), name);
    if (now && identity_of(*now) == identity_of(status) &&
        ::unlinkat(above.get(), name.c_str(), AT_REMOVEDIR) != 0)
      note_line("could not remove " + shown(parent / name) + ": " +
                std::error_code(errno, std::system_category()).message());
  }
  return freed;
}

// What dead jobs left in the folder held open and the folders in it (their partial files and
// claims, locked by no one) goes with the project: nobody can finish them. A running job's
// stays. Only in folders of the user's own that no other account can change.
void remove_dead_jobs_files(int folder, int depth) {
  struct stat status {};
  if (depth > 64 || ::fstat(folder, &status) != 0 || !users_own_folder(folder, status) ||
      changeable_by_others(folder))
    return;
  for (const std::string& name : entry_names(folder).value_or(std::vector<std::string>{})) {
    if (name.starts_with(kJobPartialPrefix)) {
      remove_if_left_by_dead_job(folder, name);
      continue;
    }
    auto found = entry_status(folder, name);
    if (!found || !S_ISDIR(found->st_mode)) continue;
    std::error_code ec;
    if (UniqueFd inside = open_child_folder(folder, name, ec))
      remove_dead_jobs_files(inside.get(), depth + 1);
  }
}

}  // namespace tovu::library
