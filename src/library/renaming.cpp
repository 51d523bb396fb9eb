#include "library/renaming.hpp"

#include <iostream>
#include <set>
#include <system_error>

#include "command/command.hpp"
#include "command/run_state.hpp"
#include "folders/app_db.hpp"
#include "lib/paths.hpp"
#include "lib/text.hpp"
#include "library/deletion.hpp"
#include "library/inventory.hpp"
#include "library/library.hpp"
#include "library/stored_paths.hpp"
#include "naming/folder_name.hpp"
#include "naming/project_names.hpp"
#include "settings/output_dir.hpp"
#include "settings/settings_file.hpp"
#include "settings/styles.hpp"

namespace tovu::library {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBusyNote =
    "The name is saved; the folder keeps its old name while Tovu is making something.";
constexpr const char* kNoFolderNameNote =
    "The name is saved; it can't be a folder's name, so the folder keeps its old one.";
constexpr const char* kSpreadNote =
    "The name is saved; what it made is in more than one folder, so they keep their names.";
constexpr const char* kSharedNote =
    "The name is saved. Its old folder has another video's things in it too, so it stays as it "
    "is.";
constexpr const char* kSourceNote =
    "The name is saved. Its old folder holds a video you gave Tovu, so it stays as it is.";
constexpr const char* kOpenNote =
    "The name is saved; the folder couldn't be renamed because something has it open.";
constexpr const char* kNotRenamedNote = "The name is saved; the folder couldn't be renamed.";
constexpr size_t kDisplayNameLimit = 80;

std::string text_of(const fs::path& path) {
  return utf8_lossy(path.native());
}
std::string name_of(const fs::path& path) {
  return text_of(path.filename());
}

// What the folder step decided: the folder name to record, whether it moved, and why not.
struct FolderOutcome {
  std::string folder;
  bool moved = false;
  std::optional<std::string> note;
};

// A file name without its last extension; a name whose only dot leads stays whole.
std::string without_extension(const std::string& file_name) {
  size_t dot = file_name.rfind('.');
  return dot == std::string::npos || dot == 0 ? file_name : file_name.substr(0, dot);
}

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
  return resolved && is_within_lexically(*resolved, folder);
}

void rename_back(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) std::cerr << "could not put " << text_of(to) << " back: " << ec.message() << std::endl;
}

// Moves the old project folder to the new one with every stored path under it; every failure
// is undone and answered as a note.
FolderOutcome move_folder(const fs::path& old_folder, const fs::path& new_folder) {
  const FolderOutcome kept{name_of(old_folder), false, kNotRenamedNote};
  const fs::path stored_form = resolve_output_dir() / new_folder.filename();
  const std::string needle = name_of(old_folder);
  AppDb opened = open_app_db();
  if (auto* error = std::get_if<std::string>(&opened)) {
    std::cerr << "could not open the database to rename a folder: " << *error << std::endl;
    return kept;
  }
  auto* db = std::get_if<sql::Database>(&opened);
  std::set<std::string> candidates = find_paths_in_clip_lists(clip_list_folders(), needle);
  if (db) candidates.merge(find_paths_in_database(*db, needle));
  PathRewrites rewrites;
  for (const std::string& stored : candidates)
    if (auto moved = rebase_stored_path(stored, old_folder, stored_form)) rewrites[stored] = *moved;

  std::error_code ec;
  fs::rename(old_folder, new_folder, ec);
  if (ec) {
    std::cerr << "could not rename " << text_of(old_folder) << " to " << text_of(new_folder) << ": "
              << ec.message() << std::endl;
    return {name_of(old_folder), false, kOpenNote};
  }
  SavedClipLists saved;
  try {
    saved = rewrite_clip_lists(clip_list_folders(), rewrites);
  } catch (const CommandError& e) {
    std::cerr << "could not update the clip lists: " << e.what() << std::endl;
    rename_back(new_folder, old_folder);
    return kept;
  }
  if (db) {
    if (auto error = rewrite_paths_in_database(*db, rewrites)) {
      std::cerr << "could not update the database: " << *error << std::endl;
      put_back_clip_lists(saved);
      rename_back(new_folder, old_folder);
      return kept;
    }
  }
  return {name_of(new_folder), true, std::nullopt};
}

// Where the project's things are, and whether and where its folder moves.
FolderOutcome place_project_folder(const std::string& hash, const std::string& stored,
                                   const std::string& wanted) {
  const fs::path output_text = resolve_output_dir();
  std::optional<fs::path> output = resolved_path(output_text);
  auto stay = [&](const fs::path& target) {
    return FolderOutcome{stored.empty() ? wanted : name_of(target), false, std::nullopt};
  };
  if (!output) return stay(output_text / wanted);
  ProjectInventory inventory = inventory_project_files();
  std::set<fs::path> folders;
  for (const InventoryItem& item : inventory.items)
    if (item.file_hash == hash)
      if (auto folder = project_folder_of(item.path, item.is_folder, *output))
        folders.insert(*folder);
  if (folders.empty()) return stay(find_free_folder_name(*output, wanted, std::nullopt));
  if (folders.size() > 1) return {name_of(last_written(folders)), false, kSpreadNote};
  const fs::path old_folder = *folders.begin();
  if (name_of(old_folder) == wanted) return {name_of(old_folder), false, std::nullopt};
  auto stays = [&](const char* note) {
    return FolderOutcome{name_of(find_free_folder_name(*output, wanted, std::nullopt)), false,
                         note};
  };
  for (const InventoryItem& item : inventory.items)
    if (item.file_hash != hash && lies_in(item.path, old_folder)) return stays(kSharedNote);
  for (const fs::path& source : inventory.sources)
    if (lies_in(source, old_folder)) return stays(kSourceNote);
  return move_folder(old_folder, find_free_folder_name(*output, wanted, old_folder));
}

}  // namespace

RenameOutcome rename_project(RunState& run_state, const std::string& hash,
                             const std::string& name) {
  if (!is_file_hash(hash)) throw CommandError(kUnknownProject);
  const Json list = library();
  const Json* entry = nullptr;
  for (const Json& e : list)
    if (e.value("file_hash", "") == hash) entry = &e;
  const std::string default_name = entry ? entry->value("file_name", "") : "";

  const std::string display =
      trim(collapse_white_space(clean_display_name(name), kDisplayNameLimit));
  std::string stored;
  std::optional<std::string> wanted;
  if (!display.empty() && (!entry || display != default_name)) {
    stored = display;
    wanted = folder_safe_name(stored);
  } else if (entry) {
    bool reel = entry->value("clips", int64_t{0}) > 0;
    wanted = folder_safe_name(reel ? default_name : without_extension(default_name));
  }

  // Loaded strictly before anything moves: a settings file that cannot be read fails the
  // rename while the folder is still where it was.
  Settings settings = load_settings_strict();
  std::string previous;
  if (auto named = settings.project_names.find(hash); named != settings.project_names.end())
    previous = named->second.folder;

  FolderOutcome outcome{previous, false, kBusyNote};
  run_state.with_slot([&](RunState::Slot& slot) {
    if (slot && !slot->yieldable && !slot->background) return false;
    if (!wanted)
      outcome = {previous, false,
                 stored.empty() ? std::nullopt : std::optional<std::string>(kNoFolderNameNote)};
    else
      outcome = place_project_folder(hash, stored, *wanted);
    return true;
  });

  if (stored.empty() && wanted && outcome.folder == *wanted) outcome.folder.clear();
  settings = load_settings_strict();
  if (stored.empty() && outcome.folder.empty())
    settings.project_names.erase(hash);
  else
    settings.project_names[hash] = ProjectName{stored, outcome.folder};
  save_settings(settings);
  return {stored.empty() ? default_name : stored, outcome.moved, outcome.note};
}

}  // namespace tovu::library
