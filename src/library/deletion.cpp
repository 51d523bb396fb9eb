#include "library/deletion.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <variant>
#include <vector>

#include "clips/clips_file.hpp"
#include "command/app.hpp"
#include "command/command.hpp"
#include "command/run_state.hpp"
#include "folders/app_db.hpp"
#include "folders/work_dir.hpp"
#include "lib/files.hpp"
#include "lib/paths.hpp"
#include "lib/text.hpp"
#include "lib/timestamp.hpp"
#include "library/inventory.hpp"
#include "library/trash.hpp"
#include "media/caches.hpp"
#include "settings/output_dir.hpp"
#include "settings/settings_file.hpp"
#include "lib/digest.hpp"

namespace tovu::library {
namespace {

namespace fs = std::filesystem;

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

// "{hash}-{stamp}Z.json", then "{hash}-{stamp}Z (2).json"... the first name nothing answers to.
fs::path set_aside_name(const fs::path& folder, const std::string& hash, const std::string& now) {
  std::string stamp;
  for (char c : now.substr(0, 19)) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) stamp += c;
  }
  std::string base = hash + "-" + stamp + "Z";
  fs::path candidate = folder / (base + ".json");
  for (int n = 2; taken(candidate); ++n) {
    candidate = folder / (base + " (" + std::to_string(n) + ").json");
  }
  return candidate;
}

void set_clips_file_aside(const std::string& hash, const std::string& now) {
  auto path = resolve_clip_list_path(hash);
  if (!path) return;
  auto guard = clip_list_lock();
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(*path, ec))) return;
  // The engine takes the file's advisory lock too; the file is moved whole either way.
  std::string lock_error;
  auto file_lock = FileLock::acquire(lock_path_for(*path), lock_error);
  if (!fs::is_regular_file(fs::symlink_status(*path, ec))) return;
  fs::path folder = path->parent_path() / "deleted";
  fs::create_directories(folder, ec);
  if (!ec) fs::rename(*path, set_aside_name(folder, hash, now), ec);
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

uint64_t remove_working_copies(const std::string& hash, const std::vector<std::string>& members) {
  fs::path work = resolve_work_dir();
  std::vector<fs::path> folders{work / "media" / hash};
  for (const auto& member : members) folders.push_back(work / "media" / member);
  folders.push_back(work / "cache" / "premade" / hash);
  uint64_t freed = 0;
  for (const fs::path& folder : folders) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec))) continue;
    uint64_t before = folder_size(folder);
    // remove_all never follows a link: a link is removed, not what it points at.
    fs::remove_all(folder, ec);
    if (ec) note_line("could not remove " + shown(folder) + ": " + ec.message());
    uint64_t after = folder_size(folder);
    freed += before > after ? before - after : 0;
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
        (item.is_folder ? other_folders_ : other_files_).insert(*canonical);
      } else if (item.is_folder && is_project_folder(item.path, *canonical)) {
        own_folders_.push_back(*canonical);
      }
    }
    for (const auto& source : inventory.sources) {
      if (auto canonical = canonical_of(source)) sources_.insert(*canonical);
    }
  }

  // The first reason to leave the file where it is, none to move it.
  std::optional<const char*> keep_reason(const fs::path& listed, const fs::path& canonical) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(listed, ec))) return "not a plain file";
    static const std::set<std::string> made{".mp4", ".srt", ".xml", ".jpg", ".jpeg", ".png"};
    if (!made.count(ascii_lower(canonical.extension().string()))) {
      return "not something Tovu makes";
    }
    if (!inside_project(canonical)) return "outside Tovu's folders";
    if (from_links_ && is_within_lexically(canonical, *from_links_)) return "a source video";
    if (sources_.count(canonical)) return "a source video";
    if (other_files_.count(canonical)) return "made for another video too";
    return std::nullopt;
  }

  void add_candidate(const fs::path& canonical, uint64_t size) { candidates_[canonical] = size; }

  struct Move {
    fs::path path;
    int64_t files = 0;
    int64_t bytes = 0;
  };

  // Folders that hold only candidates move whole; the other candidates move alone.
  std::vector<Move> moves(std::set<fs::path>& to_clear) {
    std::map<fs::path, Move> folders;
    std::vector<Move> alone;
    for (const auto& [file, size] : candidates_) {
      std::optional<fs::path> top;
      for (fs::path folder = file.parent_path(); may_clear(folder) && holds_only_candidates(folder);
           folder = folder.parent_path()) {
        top = folder;
        if (folder == folder.parent_path()) break;
      }
      if (top) {
        Move& move = folders[*top];
        move.path = *top;
        move.files += 1;
        move.bytes += static_cast<int64_t>(size);
      } else {
        alone.push_back({file, 1, static_cast<int64_t>(size)});
      }
    }
    std::vector<Move> all;
    for (auto& [path, move] : folders) all.push_back(move);
    all.insert(all.end(), alone.begin(), alone.end());
    for (const Move& move : all) {
      for (fs::path up = move.path.parent_path(); may_clear(up); up = up.parent_path()) {
        to_clear.insert(up);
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

  bool holds_only_candidates(const fs::path& folder) {
    if (auto known = only_candidates_.find(folder); known != only_candidates_.end()) {
      return known->second;
    }
    static const std::set<std::string> litter{"desktop.ini", "thumbs.db", ".ds_store"};
    bool only = true;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) only = false;
    for (; only && !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::error_code entry_ec;
      fs::file_status status = it->symlink_status(entry_ec);
      const fs::path& entry = it->path();
      if (entry_ec || fs::is_symlink(status)) {
        only = false;
      } else if (fs::is_directory(status)) {
        only = holds_only_candidates(entry);
      } else {
        only = candidates_.count(entry) || (fs::is_regular_file(status) &&
                                            litter.count(ascii_lower(entry.filename().string())));
      }
    }
    if (ec) only = false;
    only_candidates_[folder] = only;
    return only;
  }

  std::optional<fs::path> output_;
  std::optional<fs::path> from_links_;
  std::vector<fs::path> own_folders_;
  std::set<fs::path> other_folders_;
  std::set<fs::path> other_files_;
  std::set<fs::path> sources_;
  std::map<fs::path, uint64_t> candidates_;
  std::map<fs::path, bool> only_candidates_;
};

void trash_made_files(const std::string& hash, DeleteReport& report) {
  ProjectInventory inventory = inventory_project_files();
  Sorting sorting(inventory, hash);
  std::set<fs::path> seen;
  std::vector<std::string> left;
  for (const auto& item : inventory.items) {
    if (item.file_hash != hash || item.is_folder) continue;
    std::error_code ec;
    fs::file_status status = fs::symlink_status(item.path, ec);
    if (ec || !fs::exists(status)) continue;
    auto canonical = canonical_of(item.path);
    if (!canonical || !seen.insert(*canonical).second) continue;
    if (auto reason = sorting.keep_reason(item.path, *canonical)) {
      left.push_back("left " + shown(item.path) + ": " + *reason);
      report.left_files += 1;
      continue;
    }
    uint64_t size = fs::file_size(*canonical, ec);
    sorting.add_candidate(*canonical, ec ? 0 : size);
  }
  std::set<fs::path> to_clear;
  auto moves = sorting.moves(to_clear);
  for (const auto& line : left) note_line(line);
  for (const auto& move : moves) {
    auto note = move_to_trash(move.path);
    if (!note && taken(move.path)) note = "not moved (something is still there)";
    if (note) {
      note_line("could not move " + shown(move.path) + " to the Trash: " + *note);
      report.left_files += move.files;
    } else {
      report.moved_files += move.files;
      report.moved_bytes += move.bytes;
    }
  }
  std::vector<fs::path> clear(to_clear.begin(), to_clear.end());
  auto depth = [](const fs::path& p) { return std::distance(p.begin(), p.end()); };
  std::stable_sort(clear.begin(), clear.end(),
                   [&](const fs::path& a, const fs::path& b) { return depth(a) > depth(b); });
  for (const auto& folder : clear) {
    std::error_code ec;
    if (fs::is_empty(folder, ec) && !ec) fs::remove(folder, ec);
  }
}

}  // namespace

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

DeleteReport delete_project(RunState& run_state, const std::string& hash, bool trash_made) {
  if (!is_known_project(hash)) throw CommandError(kUnknownProject);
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
    if (slot) return std::nullopt;
    return remove_working_copies(hash, members);
  });
  if (!freed) throw CommandError(kSomethingWentWrong);
  report.copies_kept = !freed->has_value();
  report.copies_freed = static_cast<int64_t>(freed->value_or(0));
  if (trash_made) trash_made_files(hash, report);
  return report;
}

}  // namespace tovu::library
