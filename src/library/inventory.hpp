#pragma once
// Which files and folders on disk were made for which project, and which paths are somebody's
// source video, gathered from the engine's database (cuts, run folders, written stills, the
// source columns) and from every clips file, the ones set aside by deletion included. It only
// reads: a missing database, table, folder or file only makes it smaller; a database another
// writer keeps busy past the wait fails it (CommandError with kDatabaseBusy).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/json.hpp"

namespace tovu::library {

struct InventoryItem {
  std::string file_hash;       // the project that names the path
  std::filesystem::path path;  // as stored: neither made absolute nor tested
  bool is_folder = false;      // a run's output folder; every other item is a file
  // Of a deleted project: a run at or below its video's mark, or a clips file set aside by the
  // deletion. Such a path is no other video's any longer.
  bool deleted = false;
  // Which file Tovu wrote there, as its clip's record keeps it (still_written): only that file is
  // the project's. None where the record is older than such notes: the path alone names it.
  std::optional<Json> written;
};

struct ProjectInventory {
  // Run outputs (each cut's srt sidecar, then the cut; the run folder), written stills, then
  // the saved clips of the clips files (the clip, its captions, the editor file its record names).
  // Nothing is deduplicated.
  std::vector<InventoryItem> items;
  // Source video paths: the database's first, then the clips files'; repeats remain.
  std::vector<std::filesystem::path> sources;
};

ProjectInventory inventory_project_files();

}  // namespace tovu::library
