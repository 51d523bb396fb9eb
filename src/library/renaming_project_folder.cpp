#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <system_error>

#include "command/command.hpp"
#include "folders/app_db.hpp"
#include "lib/files.hpp"
#include "lib/opened_folder.hpp"
#include "lib/paths.hpp"
#include "library/forgotten.hpp"
#include "library/inventory.hpp"
#include "library/renaming_steps.hpp"
#include "library/stored_paths.hpp"
#include "naming/project_names.hpp"
#include "naming/rename_journal.hpp"
#include "settings/output_dir.hpp"

namespace tovu::library {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSpreadNote =
    "The name is saved; what it made is in more than one folder, so they keep their names.";
constexpr const char* kSharedNote =
    "The name is saved. Its old folder has another video's things in it too, so it stays as it "
    "is.";
constexpr const char* kSourceNote =
    "The name is saved. Its old folder holds a video you gave Tovu, so it stays as it is.";
constexpr const char* kOpenNote =
    "The name is saved; the folder couldn't be renamed because something has it open.";
constexpr const char* kNotOwnNote =
    "The name is saved. Another account on this computer can change its folder, so it stays as "
    "it is.";
constexpr const char* kNoFolderRenameNote =
    "The name is saved; the folder keeps its old name, because its drive can't rename folders.";
constexpr const char* kReadOnlyNote =
    "The name is saved; the folder keeps its old name, because its drive can only be read.";
constexpr const char* kOutsideNote =
    "The name is saved; its folder is outside the output folder chosen in Settings, so it keeps "
    "its name.";
constexpr const char* kDriveAwayNote =
    "The name is saved; the folder keeps its old name while its drive isn't there.";

// The folder of the set that was written to last; a time that cannot be read counts as
// older than any, and the later path wins a tie.
fs::path last_written(const std::set<fs::path>& folders) {
  fs::path best;
  std::optional<fs::file_time_type> best_time;
  bool first = true;
  for (const fs::path& folder : folders) {
    std::error_code ec;
    fs::file_time_type time = fs::last_write_time(folder, ec);
    std::optional<fs::file_time_type> known = ec ? std::nullopt : std::optional(time);
    if (first || (known && (!best_time || *known >= *best_time)) || (!known && !best_time)) {
      best = folder;
      best_time = known;
      first = false;
    }
  }
  return best;
}

bool lies_in(const fs::path& path, const fs::path& folder) {
  std::optional<fs::path> resolved = resolved_path(path);
  return resolved && part_below(*resolved, folder).has_value();
}

// What a project's rename records in its journal besides the moves: the stored display name
// and the folder name that needs no record while it is empty.
struct ProjectNaming {
  std::string file_hash;
  std::string name;
  std::string wanted;
  // Stored paths only deleted projects of other videos hold: gone, they stay as they are, or
  // the renamed folder would be recorded as another video's.
  std::set<std::string> others_deleted;
};

// Moves the old project folder to the new one with every stored path under it; every failure
// is undone and answered as a note. The journal is written before the folder moves and is left
// for the caller to remove once the settings name the new folder.
FolderOutcome move_folder(const fs::path& old_folder, const FileIdentity& looked_at,
                          const fs::path& new_folder, const ProjectNaming& naming,
                          const std::function<void()>& before_move) {
  const FolderOutcome kept{name_of(old_folder), false, kNotRenamedNote};
  const fs::path stored_form = resolve_output_dir() / new_folder.filename();
  const std::string needle = name_of(old_folder);
  AppDb opened = open_app_db();
  if (auto* error = std::get_if<std::string>(&opened)) {
    std::fprintf(stderr, "could not open the database to rename a folder: %s\n", error->c_str());
    return kept;
  }
  auto* db = std::get_if<EngineDb>(&opened);
  std::set<std::string> candidates = find_paths_in_clip_lists(clip_list_folders(), needle);
  if (db) candidates.merge(find_paths_in_database(*db, needle));
  PathRewrites rewrites;
  for (const std::string& stored : candidates)
    if (std::error_code gone; !naming.others_deleted.contains(stored) ||
                              fs::exists(fs::symlink_status(stored, gone)))
      if (auto moved = rebase_stored_path(stored, old_folder, stored_form))
        rewrites[stored] = *moved;

  RenameJournal journal{naming.file_hash,
                        {{text_of(old_folder), text_of(new_folder)}},
                        rewrites,
                        JournalProjectName{naming.name, naming.wanted}};
  if (auto failure = write_rename_journal(journal)) {
    std::fprintf(stderr, "could not write the rename journal: %s\n", failure->c_str());
    return kept;
  }
  if (before_move) before_move();
  // Renamed in the output folder as it is opened now, and only while the name still leads to
  // the folder that was looked at: a link or another folder put in its place stays as it is.
  std::error_code ec;
  auto found = find_entry_walked(old_folder, ec);
  const std::string new_name = new_folder.filename().string();
  if (found) {
    int error = move_entry(found->folder.get(), found->name, found->folder.get(), new_name,
                           looked_at);
    ec = std::error_code(error, std::system_category());
  }
  if (ec) {
    std::fprintf(stderr, "could not rename %s to %s: %s\n", text_of(old_folder).c_str(),
                 text_of(new_folder).c_str(), reason_of(ec).c_str());
    drop_journal(naming.file_hash);
    const char* note = !found                     ? kNotRenamedNote
                       : in_use(ec)                 ? kOpenNote
                       : ec.value() == EOPNOTSUPP ? kNoFolderRenameNote
                       : ec.value() == EROFS      ? kReadOnlyNote
                                                    : kNotRenamedNote;
    return {name_of(old_folder), false, note};
  }
  auto rename_back = [&] {
    if (int error = move_entry(found->folder.get(), new_name, found->folder.get(), found->name))
      std::fprintf(stderr, "could not put %s back: %s\n", text_of(old_folder).c_str(),
                   std::system_category().message(error).c_str());
  };
  SavedClipLists saved;
  try {
    saved = rewrite_clip_lists(clip_list_folders(), rewrites);
  } catch (const CommandError& e) {
    std::fprintf(stderr, "could not update the clip lists: %s\n", e.what());
    rename_back();
    drop_journal(naming.file_hash);
    return kept;
  }
  if (db) {
    if (auto error = rewrite_paths_in_database(*db, rewrites)) {
      std::fprintf(stderr, "could not update the database: %s\n", error->c_str());
      put_back_clip_lists(saved, rewrites);
      rename_back();
      drop_journal(naming.file_hash);
      return kept;
    }
  }
  return {name_of(new_folder), true, std::nullopt};
}

// Whether a run of the project made its folder outside the output folder `output` (resolved),
// as before another output folder was chosen, and that folder is still there.
bool made_elsewhere(const std::string& hash, const fs::path& output) {
  AppDb opened = open_app_db();
  auto* db = std::get_if<EngineDb>(&opened);
  if (!db || !db->has_table("runs")) return false;
  try {
    sql::Statement st =
        db->prepare("SELECT DISTINCT output_dir FROM runs WHERE file_hash = ?1 AND output_dir "
                    "IS NOT NULL");
    st.bind(1, hash);
    while (st.step()) {
      std::optional<fs::path> folder = resolved_path(fs::path(st.text(0)));
      if (folder && !is_within_lexically(*folder, output)) return true;
    }
  } catch (const sql::Error&) {
  }
  return false;
}

// Whether another video's live runs take a folder name in the output folder, as the engine
// sees it when it chooses a project's folder: their stored paths name the output folder as
// Settings give it (`output_text`), or resolved (`output`).
std::function<bool(const std::string&)> taken_by_other_runs(const std::string& hash,
                                                            const fs::path& output_text,
                                                            const fs::path& output) {
  auto opened = std::make_shared<AppDb>(open_app_db());
  const auto* db = std::get_if<EngineDb>(opened.get());
  if (!db || !db->has_table("runs")) return {};
  auto folder = std::make_shared<UniqueFd>(
      ::open(output.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  const std::string marks = build_forgotten_runs_json();
  // The database is held open, and the output folder, as long as the test is kept.
  return [opened, db, folder, output_text, output, hash, marks](const std::string& name) {
    try {
      for (const fs::path& parent : {output_text, output})
        if (named_by_another_project(*db, folder->get(), parent, name, hash, marks)) return true;
    } catch (const sql::Error&) {
    }
    return false;
  };
}

}  // namespace

// Where the project's things are, and whether and where its folder moves.
FolderOutcome place_project_folder(const std::string& hash, const std::string& stored,
                                   const std::string& wanted,
                                   const std::function<void()>& before_move) {
  ProjectNaming naming{hash, stored, wanted, {}};
  const fs::path output_text = resolve_output_dir();
  std::optional<fs::path> output = resolved_path(output_text);
  auto stay = [&](const fs::path& target) {
    return FolderOutcome{stored.empty() ? wanted : name_of(target), false, std::nullopt};
  };
  ProjectInventory inventory = inventory_project_files();
  // Its things are on a drive that isn't plugged in (the output folder's own, or the one a link
  // on the way to it leads to): the folder there keeps its name, and stays the one recorded, to
  // move by a later rename or job once the drive is back.
  const auto on_a_drive_away = [&]() -> std::optional<FolderOutcome> {
    std::vector<fs::path> bases{output_text};
    if (output) bases.push_back(*output);
    for (const InventoryItem& item : inventory.items) {
      if (item.file_hash != hash || item.deleted || !unplugged_drive(item.path)) continue;
      for (const fs::path& base : bases)
        if (is_within_lexically(item.path, base) && item.path != base)
          return FolderOutcome{name_of(base / *item.path.lexically_relative(base).begin()), false,
                               kDriveAwayNote};
    }
    return std::nullopt;
  };
  if (!output) return on_a_drive_away().value_or(stay(output_text / wanted));
  // A gone path is matched by its text, case aside: a deleted "Talk" of another video
  // would follow the folder "talk" and claim it.
  std::set<std::string> live;
  for (const InventoryItem& item : inventory.items)
    if (item.file_hash == hash || !item.deleted) live.insert(item.path.string());
  for (const InventoryItem& item : inventory.items)
    if (item.file_hash != hash && item.deleted && !live.contains(item.path.string()))
      naming.others_deleted.insert(item.path.string());
  // A folder reached under two spellings of its name, on a drive that folds case, is one folder.
  std::set<fs::path> folders;
  for (const InventoryItem& item : inventory.items)
    if (item.file_hash == hash)
      if (auto folder = project_folder_of(item.path, item.is_folder, *output))
        if (std::none_of(folders.begin(), folders.end(), [&](const fs::path& known) {
              return part_below(*folder, known) == fs::path(".");
            }))
          folders.insert(*folder);
  const auto taken = taken_by_other_runs(hash, output_text, *output);
  if (folders.empty()) {
    if (auto kept = on_a_drive_away()) return *kept;
    FolderOutcome outcome = stay(find_free_folder_name(*output, wanted, std::nullopt, taken));
    if (made_elsewhere(hash, *output)) outcome.note = kOutsideNote;
    return outcome;
  }
  if (folders.size() > 1) return {name_of(last_written(folders)), false, kSpreadNote};
  const fs::path old_folder = *folders.begin();
  if (name_of(old_folder) == wanted) return {name_of(old_folder), false, std::nullopt};
  // The folder as it is now, opened without following a link and held: only it moves, and
  // only when it is the user's own and no other account can change what is in it.
  std::optional<Place> held = open_place(old_folder);
  struct stat looked_at {};
  if (!held || ::fstat(held->fd.get(), &looked_at) != 0)
    return {name_of(old_folder), false, kNotRenamedNote};
  if (!closed(*held)) return {name_of(old_folder), false, kNotOwnNote};
  auto stays = [&](const char* note) {
    return FolderOutcome{name_of(find_free_folder_name(*output, wanted, std::nullopt, taken)),
                         false, note};
  };
  for (const InventoryItem& item : inventory.items)
    if (item.file_hash != hash && !item.deleted && lies_in(item.path, old_folder))
      return stays(kSharedNote);
  for (const fs::path& source : inventory.sources)
    if (lies_in(source, old_folder)) return stays(kSourceNote);
  return move_folder(old_folder, identity_of(looked_at),
                     find_free_folder_name(*output, wanted, old_folder, taken), naming,
                     before_move);
}

}  // namespace tovu::library
