#include "library/deletion.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <thread>
#include <variant>
#include <vector>

#include "clips/clips_file.hpp"
#include "command/app.hpp"
#include "command/command.hpp"
#include "command/run_state.hpp"
#include "folders/app_db.hpp"
#include "folders/work_dir.hpp"
#include "lib/digest.hpp"
#include "lib/files.hpp"
#include "lib/opened_folder.hpp"
#include "lib/paths.hpp"
#include "lib/text.hpp"
#include "lib/timestamp.hpp"
#include "lib/written_file.hpp"
#include "library/interrupted_renames.hpp"
#include "library/inventory.hpp"
#include "library/trash.hpp"
#include "media/caches.hpp"
#include "naming/rename_journal.hpp"
#include "settings/output_dir.hpp"
#include "settings/settings_file.hpp"

namespace tovu::library {
namespace {

namespace fs = std::filesystem;

// Said when made files stayed where they are: the reason, once, for all of them.
constexpr const char* kLeftWithoutTrash =
    "What it made on a drive without a Trash was left where it is.";
constexpr const char* kLeftOnFullDrive = "What it made on a full drive was left where it is.";
constexpr const char* kLeftOnReadOnlyDrive =
    "What it made on a drive that can only be read was left where it is.";
constexpr const char* kLeftNotPluggedIn =
    "What it made on a drive that is not plugged in was left where it is.";
constexpr const char* kLeftNotMoved =
    "Some of what it made couldn't be moved to the Trash, so it was left where it is.";

std::string shown(const fs::path& path) {
  return utf8_lossy(path.native());
}

void note_line(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
}

int64_t highest_id(const sql::Database& db, const char* table) {
  try {
    sql::Statement st = db.prepare(std::string("SELECT COALESCE(MAX(id), 0) FROM ") + table);
    return st.step() ? st.int64(0) : 0;
  } catch (const sql::Error&) {
    return 0;
  }
}

void forget_in_settings(const std::string& hash, int64_t runs_top, int64_t labels_top,
                        const std::string& now) {
  change_settings([&](Settings& settings) {
    auto& hidden = settings.hidden_recents;
    if (std::find(hidden.begin(), hidden.end(), hash) == hidden.end()) hidden.push_back(hash);
    settings.project_names.erase(hash);
    Forgotten& mark = settings.forgotten[hash];
    mark.runs_through = std::max(mark.runs_through, runs_top);
    mark.labels_through = std::max(mark.labels_through, labels_top);
    mark.at = now;
    mark.set_up_again = false;
  });
}

void take_down_choices(const EngineDb& db, const std::string& hash) {
  struct Change {
    const char* table;
    const char* statement;
    const char* failure;
  };
  static const Change changes[] = {
      {"targets", "UPDATE targets SET current = 0 WHERE file_hash = ?1 AND current = 1",
       "could not set aside the picks of "},
      {"source_ranges", "DELETE FROM source_ranges WHERE file_hash = ?1",
       "could not take down the fence of "},
  };
  for (const Change& change : changes) {
    if (!db.has_table(change.table)) continue;
    try {
      db.prepare(change.statement).bind(1, hash).run();
    } catch (const sql::Error& e) {
      note_line(change.failure + hash + ": " + e.what());
    }
  }
}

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

int64_t count_of(const sql::Database& db, const char* statement, const std::string& hash,
                 const std::string* reel = nullptr) {
  sql::Statement st = db.prepare(statement);
  st.bind(1, hash);
  if (reel) st.bind(2, *reel);
  return st.step() ? st.int64(0) : -1;
}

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

std::optional<fs::path> canonical_of(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  return canonical;
}

// The made files of one project, sorted into those to move and those to leave, and the moves.
class Sorting {
 public:
  Sorting(const ProjectInventory& inventory, const std::string& hash) {
    output_ = canonical_of(resolve_output_dir());
    if (output_) from_links_ = canonical_of(*output_ / "From links");
    for (const auto& item : inventory.items) {
      auto canonical = canonical_of(item.path);
      if (!canonical) continue;
      if (item.file_hash != hash) {
        if (!item.deleted) (item.is_folder ? other_folders_ : other_files_).insert(*canonical);
      } else if (item.is_folder && is_project_folder(item.path, *canonical)) {
        own_folders_.push_back(*canonical);
      }
    }
    for (const auto& source : inventory.sources) {
      if (auto canonical = canonical_of(source)) sources_.insert(*canonical);
    }
  }

  // The first reason to leave the file where it is, none to move it. `found` is what the
  // canonical path names, looked at without following a link.
  std::optional<const char*> keep_reason(const fs::path& listed, const fs::path& canonical,
                                         int folder, const struct stat& found) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(listed, ec)) || !S_ISREG(found.st_mode))
      return "not a plain file";
    static const std::set<std::string> made{".mp4", ".srt", ".xml", ".jpg", ".jpeg", ".png"};
    if (!made.count(ascii_lower(canonical.extension().string()))) {
      return "not something Tovu makes";
    }
    if (!inside_project(canonical)) return "outside Tovu's folders";
    // Tovu makes its files as this user: another account's file in its place is not one.
    if (!users_own(folder, found)) return "not something Tovu makes";
    if (from_links_ && is_within_lexically(canonical, *from_links_)) return "a source video";
    if (sources_.count(canonical)) return "a source video";
    if (other_files_.count(canonical)) return "made for another video too";
    return std::nullopt;
  }

  // The project's own folders, as found (no link on their paths).
  const std::vector<fs::path>& project_folders() const { return own_folders_; }

  void add_candidate(const fs::path& canonical, const struct stat& found) {
    candidates_[canonical] = {static_cast<uint64_t>(found.st_size), identity_of(found)};
  }

  struct Move {
    fs::path path;
    FileIdentity identity;  // of what was looked at: nothing else moves
    int64_t files = 0;
    int64_t bytes = 0;
  };

  // Folders that hold only candidates move whole; the other candidates move alone.
  std::vector<Move> moves(std::map<fs::path, FileIdentity>& to_clear) {
    std::map<fs::path, Move> folders;
    std::vector<Move> alone;
    for (const auto& [file, candidate] : candidates_) {
      const uint64_t size = candidate.size;
      // A folder moves whole only out of a folder no other account can change: elsewhere a
      // name swapped between looking and moving could take another account's folder along.
      std::optional<fs::path> top;
      for (fs::path folder = file.parent_path(); may_clear(folder) && holds_only_candidates(folder);
           folder = folder.parent_path()) {
        if (folder == folder.parent_path()) break;
        if (held_by_user(folder.parent_path())) top = folder;
      }
      if (top) {
        Move& move = folders[*top];
        move.path = *top;
        move.identity = folder_ids_[*top];
        move.files += 1;
        move.bytes += static_cast<int64_t>(size);
      } else {
        alone.push_back({file, candidate.identity, 1, static_cast<int64_t>(size)});
      }
    }
    std::vector<Move> all;
    for (auto& [path, move] : folders) all.push_back(move);
    all.insert(all.end(), alone.begin(), alone.end());
    for (const Move& move : all) {
      for (fs::path up = move.path.parent_path(); may_clear(up); up = up.parent_path()) {
        if (auto found = status_nofollow(up); found && S_ISDIR(found->st_mode))
          to_clear.emplace(up, identity_of(*found));
        if (up == up.parent_path()) break;
      }
    }
    return all;
  }

 private:
  // A folder as listed, not a link to one: a link in the output folder could lead anywhere, and
  // a folder it leads to is judged as the files in it are, by where it really is.
  bool is_project_folder(const fs::path& listed, const fs::path& canonical) const {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(listed, ec))) return false;
    if (!fs::is_directory(canonical, ec)) return false;
    if (!canonical.has_parent_path() || canonical.parent_path() == canonical) return false;
    fs::path parent = canonical.parent_path();
    if (!parent.has_parent_path() || parent.parent_path() == parent) return false;
    return !(output_ && is_within_lexically(*output_, canonical));
  }

  bool inside_project(const fs::path& path) const {
    if (output_ && path != *output_ && is_within_lexically(path, *output_)) return true;
    return std::any_of(own_folders_.begin(), own_folders_.end(),
                       [&](const fs::path& folder) { return is_within_lexically(path, folder); });
  }

  // Inside the project's folders, outside "From links", and holding no other project's folder.
  bool may_clear(const fs::path& folder) const {
    if (!inside_project(folder)) return false;
    if (from_links_ && is_within_lexically(folder, *from_links_)) return false;
    return std::none_of(other_folders_.begin(), other_folders_.end(),
                        [&](const fs::path& other) { return is_within_lexically(other, folder); });
  }

  // Whether no other account can change the folder, found without following a link, and a
  // folder can move out of it whole (its drive keeps what is in a folder renamed).
  bool held_by_user(const fs::path& folder) {
    if (auto known = held_.find(folder); known != held_.end()) return known->second;
    std::error_code ec;
    UniqueFd opened = open_folder_nofollow(folder, ec);
    struct stat status {};
    return held_[folder] = opened && ::fstat(opened.get(), &status) == 0 &&
                           S_ISDIR(status.st_mode) && !changeable_by_others(opened.get()) &&
                           renames_folders(opened.get());
  }

  bool holds_only_candidates(const fs::path& folder) {
    if (auto known = only_candidates_.find(folder); known != only_candidates_.end()) {
      return known->second;
    }
    static const std::set<std::string> litter{"desktop.ini", "thumbs.db", ".ds_store"};
    // Listed through the folder opened without following a link, each entry looked at in it.
    std::error_code ec;
    UniqueFd opened = open_folder_nofollow(folder, ec);
    struct stat status {};
    bool only = opened && ::fstat(opened.get(), &status) == 0 &&
                users_own_folder(opened.get(), status) && !changeable_by_others(opened.get());
    if (only) folder_ids_[folder] = identity_of(status);
    auto names = only ? entry_names(opened.get()) : std::nullopt;
    if (!names) only = false;
    for (size_t i = 0; only && i < names->size(); ++i) {
      const fs::path entry = folder / (*names)[i];
      auto found = entry_status(opened.get(), (*names)[i]);
      if (!found || S_ISLNK(found->st_mode)) {
        only = false;
      } else if (S_ISDIR(found->st_mode)) {
        only = holds_only_candidates(entry) && folder_ids_[entry] == identity_of(*found);
      } else {
        auto candidate = candidates_.find(entry);
        only = candidate != candidates_.end()
                   ? candidate->second.identity == identity_of(*found)
                   : S_ISREG(found->st_mode) && litter.count(ascii_lower((*names)[i]));
      }
    }
    only_candidates_[folder] = only;
    return only;
  }

  std::optional<fs::path> output_;
  std::optional<fs::path> from_links_;
  std::vector<fs::path> own_folders_;
  std::set<fs::path> other_folders_;
  std::set<fs::path> other_files_;
  std::set<fs::path> sources_;
  struct Candidate {
    uint64_t size = 0;
    FileIdentity identity;
  };
  std::map<fs::path, Candidate> candidates_;
  std::map<fs::path, bool> only_candidates_;
  std::map<fs::path, bool> held_;
  std::map<fs::path, FileIdentity> folder_ids_;
};

// Removes the empty folders of the user's own below the folder `name` of the folder held open
// as `parent`, deepest first, each opened from the one above without following a link, and then
// that folder itself when it is left empty (the removal itself refuses one with anything in it).
void remove_empty_folders(int parent, const std::string& name, int depth = 0) {
  std::error_code ec;
  UniqueFd folder = open_child_folder(parent, name, ec);
  struct stat status {};
  if (depth > 64 || !folder || ::fstat(folder.get(), &status) != 0 ||
      !users_own_folder(folder.get(), status))
    return;
  for (const std::string& child : entry_names(folder.get()).value_or(std::vector<std::string>{})) {
    auto found = entry_status(folder.get(), child);
    if (found && S_ISDIR(found->st_mode)) remove_empty_folders(folder.get(), child, depth + 1);
  }
  auto now = entry_status(parent, name);
  if (now && identity_of(*now) == identity_of(status))
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

// What dead jobs left in the folder held open and the folders in it (their partial files and
// claims, locked by no one) goes with the project: nobody can finish them. A running job's
// stays. Only in folders of the user's own that no other account can change.
void remove_dead_jobs_files(int folder, int depth = 0) {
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

// The reason said once for made files left where they are, from the note of a move.
const char* left_note(const std::string& note) {
  if (note == kNoTrashOnDrive) return kLeftWithoutTrash;
  if (note == not_moved(ENOSPC) || note == not_moved(EDQUOT)) return kLeftOnFullDrive;
  if (note == not_moved(EROFS)) return kLeftOnReadOnlyDrive;
  return kLeftNotMoved;
}

void trash_made_files(const std::string& hash, DeleteReport& report,
                      const DeletionPauses& pauses) {
  ProjectInventory inventory = inventory_project_files();
  Sorting sorting(inventory, hash);
  for (const fs::path& folder : sorting.project_folders()) {
    std::error_code ec;
    if (UniqueFd opened = open_folder_nofollow(folder, ec)) remove_dead_jobs_files(opened.get());
  }
  std::set<fs::path> seen;
  std::vector<std::string> left;
  for (const auto& item : inventory.items) {
    if (item.file_hash != hash || item.is_folder) continue;
    std::error_code ec;
    fs::file_status status = fs::symlink_status(item.path, ec);
    if (!fs::exists(status)) {
      // On a stick that is not plugged in (nothing mounted where it is mounted) the file stays
      // there: said once, as for a drive without a Trash, but not counted, since which of the
      // files listed are there cannot be seen. The drive's sentence is only had for a missing
      // file when its drive is such a stick.
      if (drive_refused_text(item.path, ENOENT) && seen.insert(item.path).second) {
        left.push_back("left " + shown(item.path) + ": its drive is not plugged in");
        if (!report.trash_note) report.trash_note = kLeftNotPluggedIn;
      }
      continue;
    }
    if (ec) continue;
    auto canonical = canonical_of(item.path);
    if (!canonical || !seen.insert(*canonical).second) continue;
    auto entry = find_entry_nofollow(*canonical, ec);
    auto found = entry ? entry_status(entry->folder.get(), entry->name) : std::nullopt;
    if (!found) continue;
    // A file the record says Tovu wrote goes only while it is still that file: one the user
    // changed, or put in its place, stays.
    if (item.written && !still_written(*item.written, *found, entry->folder.get())) {
      left.push_back("left " + shown(item.path) + ": not the file Tovu wrote there");
      report.left_files += 1;
      continue;
    }
    if (auto reason = sorting.keep_reason(item.path, *canonical, entry->folder.get(), *found)) {
      left.push_back("left " + shown(item.path) + ": " + *reason);
      report.left_files += 1;
      continue;
    }
    sorting.add_candidate(*canonical, *found);
  }
  std::map<fs::path, FileIdentity> to_clear;
  auto moves = sorting.moves(to_clear);
  for (const auto& line : left) note_line(line);
  if (pauses.before_moves) pauses.before_moves();
  bool stranded_said = false;
  for (const auto& move : moves) {
    // Moved only when the path still names what was looked at, through the same folders.
    bool stranded = false;
    auto note = move_to_trash(move.path, move.identity, &stranded, &pauses.within_moves);
    if (note) {
      note_line("could not move " + shown(move.path) + " to the Trash: " + *note);
      report.left_files += move.files;
      // Something of another's stranded in the Trash is said before any other reason.
      if (stranded && !stranded_said) {
        report.trash_note = stranded_in_trash_text(shown(move.path));
        stranded_said = true;
      } else if (!report.trash_note) {
        report.trash_note = left_note(*note);
      }
    } else {
      report.moved_files += move.files;
      report.moved_bytes += move.bytes;
    }
  }
  std::vector<std::pair<fs::path, FileIdentity>> clear(to_clear.begin(), to_clear.end());
  auto depth = [](const fs::path& p) { return std::distance(p.begin(), p.end()); };
  std::stable_sort(clear.begin(), clear.end(),
                   [&](const auto& a, const auto& b) { return depth(a.first) > depth(b.first); });
  if (pauses.before_clearing) pauses.before_clearing();
  for (const auto& [folder, identity] : clear) {
    // Removed from its folder opened without following a link, only when it is still the
    // folder noted, and only when empty (the removal itself refuses a folder with anything in it).
    std::error_code ec;
    auto found = find_entry_nofollow(folder, ec);
    if (!found) continue;
    auto now = entry_status(found->folder.get(), found->name);
    if (now && S_ISDIR(now->st_mode) && identity_of(*now) == identity)
      ::unlinkat(found->folder.get(), found->name.c_str(), AT_REMOVEDIR);
  }
  // What moved file by file (out of a folder others can change) leaves its folders behind, and
  // with them the empty ones no file was in ("discarded" once every still is back): the
  // project's folders that are left empty go too, so nothing of the project stays.
  if (report.left_files != 0) return;
  for (const fs::path& folder : sorting.project_folders()) {
    std::error_code ec;
    if (auto found = find_entry_nofollow(folder, ec))
      remove_empty_folders(found->folder.get(), found->name);
  }
}

}  // namespace

std::string stranded_in_trash_text(const std::string& path) {
  return "Something put in the place of “" + path +
         "” while Tovu moved it went to the Trash and couldn't be put back. Restore it from the "
         "Trash.";
}

bool is_known_project(const std::string& hash) {
  if (!is_file_hash(hash)) return false;
  Settings settings = load_settings();
  const auto& hidden = settings.hidden_recents;
  if (settings.project_names.contains(hash) || settings.forgotten.contains(hash) ||
      std::find(hidden.begin(), hidden.end(), hash) != hidden.end()) {
    return true;
  }
  std::error_code ec;
  if (auto clips = resolve_clip_list_path(hash);
      clips && fs::exists(fs::symlink_status(*clips, ec))) {
    return true;
  }
  if (fs::is_directory(fs::symlink_status(resolve_work_dir() / "media" / hash, ec))) return true;
  AppDb opened = open_app_db();
  auto* db = std::get_if<EngineDb>(&opened);
  if (!db) return false;
  for (const char* table : {"runs", "opened", "reels", "labels", "proposals"}) {
    if (!db->has_table(table)) continue;
    try {
      sql::Statement st =
          db->prepare(std::string("SELECT 1 FROM ") + table + " WHERE file_hash = ?1 LIMIT 1");
      st.bind(1, hash);
      if (st.step()) return true;
    } catch (const sql::Error&) {
    }
  }
  return false;
}

bool project_deleted(const std::string& hash) {
  Settings settings = load_settings();
  auto deleted = settings.forgotten.find(hash);
  const auto& hidden = settings.hidden_recents;
  if (deleted == settings.forgotten.end() || deleted->second.set_up_again ||
      std::find(hidden.begin(), hidden.end(), hash) == hidden.end())
    return false;
  AppDb opened = open_app_db();
  auto* db = std::get_if<EngineDb>(&opened);
  if (!db || !db->has_table("runs")) return true;
  try {
    sql::Statement st = db->prepare("SELECT 1 FROM runs WHERE file_hash = ?1 AND id > ?2 LIMIT 1");
    st.bind(1, hash).bind(2, deleted->second.runs_through);
    return !st.step();
  } catch (const sql::Error&) {
    return false;
  }
}

namespace {

// The project's job mark held alone, once the project's own job in this process (if any) is
// stopped: tried again for a moment while its runner lets the mark go. None when a job holds it
// still (`elsewhere` set: another process's job) or it cannot be locked (noted).
std::optional<FileLock> hold_project_jobs_alone(RunState& run_state, const std::string& hash,
                                                bool& elsewhere) {
  bool stopped = false;
  try {
    stopped = run_state.stop_job_of(hash);
  } catch (const CommandError&) {
  }
  const auto deadline =
      std::chrono::steady_clock::now() + (stopped ? std::chrono::seconds(10) : std::chrono::seconds(0));
  for (;;) {
    std::string error;
    if (auto mark = claim_project_folder(hash, error)) return mark;
    if (!error.empty()) {
      note_line("could not hold the project's jobs: " + error);
      return std::nullopt;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      elsewhere = true;
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

DeleteReport delete_project(RunState& run_state, const std::string& hash, bool trash_made,
                            const DeletionPauses& pauses) {
  if (!is_known_project(hash)) throw CommandError(kUnknownProject);
  // A rename of the project is waited for, and waits in turn: finishing meanwhile, it would
  // bring back the name and folder forgotten here, and move what is sent to the Trash. Where
  // the lock cannot be taken, deleting goes on without it.
  std::string lock_error;
  std::optional<FileLock> renames = lock_project_renames(hash, true, lock_error);
  if (!renames) note_line("could not lock the project's renames: " + lock_error);
  // No job making things in the project's folder goes on past the deletion here: the project's
  // own job in this window is stopped first, as Cancel stops it, and a job of another project
  // runs on. The project's job mark is then held alone, so that no job of the project starts
  // until the deletion is done; it is only tried, never waited for, as a job holding it may be
  // waiting for what the deletion holds. A job of the project in another window keeps it, and
  // the working copies it reads stay. An interrupted rename is settled first, so that the
  // files sent to the Trash are where the records say.
  bool job_elsewhere = false;
  std::optional<FileLock> jobs =
      renames ? hold_project_jobs_alone(run_state, hash, job_elsewhere) : std::nullopt;
  if (jobs) settle_interrupted_rename(hash);
  std::string now = now_utc_text();
  AppDb opened = open_app_db();
  if (auto* error = std::get_if<std::string>(&opened)) throw CommandError(*error);
  auto* db = std::get_if<EngineDb>(&opened);
  int64_t runs_top = db ? highest_id(*db, "runs") : 0;
  int64_t labels_top = db ? highest_id(*db, "labels") : 0;
  forget_in_settings(hash, runs_top, labels_top, now);
  if (db) take_down_choices(*db, hash);
  set_clips_file_aside(hash, now);

  std::vector<std::string> members;
  if (db) members = free_members(*db, hash);
  DeleteReport report;
  // The run state stays locked while the copies are removed, so no engine job can start and
  // read a half-removed folder.
  auto freed = run_state.with_slot([&](RunState::Slot& slot) -> std::optional<uint64_t> {
    if (slot || job_elsewhere) return std::nullopt;
    return remove_working_copies(hash, members);
  });
  if (!freed) throw CommandError(kSomethingWentWrong);
  report.copies_kept = !freed->has_value();
  report.copies_freed = static_cast<int64_t>(freed->value_or(0));
  if (trash_made) trash_made_files(hash, report, pauses);
  return report;
}

}  // namespace tovu::library
