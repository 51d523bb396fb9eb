#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lib/files.hpp"
#include "lib/opened_folder.hpp"
#include "lib/paths.hpp"
#include "lib/text.hpp"
#include "lib/written_file.hpp"
#include "library/deletion.hpp"
#include "library/deletion_steps.hpp"
#include "library/inventory.hpp"
#include "library/trash.hpp"
#include "settings/output_dir.hpp"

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

// The reason said once for made files left where they are, from the note of a move.
const char* left_note(const std::string& note) {
  if (note == kNoTrashOnDrive) return kLeftWithoutTrash;
  if (note == not_moved(ENOSPC) || note == not_moved(EDQUOT)) return kLeftOnFullDrive;
  if (note == not_moved(EROFS)) return kLeftOnReadOnlyDrive;
  return kLeftNotMoved;
}

}  // namespace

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

std::string stranded_in_trash_text(const std::string& path) {
  return "Something put in the place of “" + path +
         "” while Tovu moved it went to the Trash and couldn't be put back. Restore it from the "
         "Trash.";
}

}  // namespace tovu::library
