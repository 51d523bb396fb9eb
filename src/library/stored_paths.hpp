#pragma once
// The paths the engine's database stores (runs.cut_path, runs.output_dir, stills.output_path,
// in that order) and how they follow files that move: which project folder a made item
// belongs to, what a stored text becomes when its folder moves, and the rewrite itself.
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "folders/app_db.hpp"

namespace tovu::library {

// Stored text, exactly as stored, to the text that replaces it.
using PathRewrites = std::map<std::string, std::string>;

// The project folder, directly in the resolved output folder, that holds the item: a file
// in one of its standard subfolders, or the project folder itself when it holds a real
// standard subfolder. None otherwise.
std::optional<std::filesystem::path> project_folder_of(const std::filesystem::path& item,
                                                       bool is_folder,
                                                       const std::filesystem::path& output);

// What of `resolved` (a resolved path) lies below `folder` ("." for the folder itself): by its
// names, or, on a drive that folds case, below the folder reached under another spelling of its
// names (the same entry). None when it lies elsewhere.
std::optional<std::filesystem::path> part_below(const std::filesystem::path& resolved,
                                                const std::filesystem::path& folder);

// The stored text's new value when `old_folder` (resolved) moves to `new_folder`, or none
// when it does not lie under the old folder. A path that still resolves is judged by where
// it leads; a gone one by its text, taking "\" as a separator: the same text, or, on a drive that
// folds case, one that the one case fold (fold_case) makes the same and that reaches the folder.
std::optional<std::string> rebase_stored_path(const std::string& stored,
                                              const std::filesystem::path& old_folder,
                                              const std::filesystem::path& new_folder);

// The stored paths of the three columns that contain the needle, ignoring case. A table
// that is missing or a statement that fails adds nothing.
std::set<std::string> find_paths_in_database(const EngineDb& db, const std::string& needle);

// Every stored text that is a key, in one transaction; the database's error text, after
// rolling back, when a statement fails.
std::optional<std::string> rewrite_paths_in_database(const EngineDb& db,
                                                     const PathRewrites& rewrites);

// A clips file a rewrite changed: its bytes before, and the bytes the rewrite wrote.
struct SavedClipList {
  std::filesystem::path path;
  std::string before;
  std::string written;
};
// What a rewrite of the clips files changed, in order.
using SavedClipLists = std::vector<SavedClipList>;

// The rewrites the other way round: each replacement back to the text it replaced.
PathRewrites reversed(const PathRewrites& rewrites);

// The folders that hold clips files: the work folder's clips/deleted, then clips.
std::vector<std::filesystem::path> clip_list_folders();

// The names of every entry directly in the folder; empty when it cannot be read.
std::vector<std::string> folder_entry_names(const std::filesystem::path& folder);

// Every string value (not object member names) of every ".json" file of the folders that
// contains the needle, ignoring case. Unreadable folders, files and documents are skipped.
std::set<std::string> find_paths_in_clip_lists(const std::vector<std::filesystem::path>& folders,
                                               const std::string& needle);

// Every string value of every clips file that is exactly a key becomes
// its value; a file in which nothing changes is not written. Each file is read again and
// written while its lock (clip_list_lock) and its advisory lock are held (other processes and
// the engine take that too), so an
// edit made before stays; a lock that cannot be taken fails as a write does. A failure puts
// back the files already rewritten and throws CommandError with the sentence.
SavedClipLists rewrite_clip_lists(const std::vector<std::filesystem::path>& folders,
                                  const PathRewrites& rewrites);

// Undoes a rewrite in the files it changed, each on its own under its lock: a file still as
// the rewrite left it gets its bytes back; one changed since keeps every change but the
// rewrite's own, each replacement turned back into the text it replaced. A failure only goes to
// standard error.
void put_back_clip_lists(const SavedClipLists& saved, const PathRewrites& rewrites);

}  // namespace tovu::library
