#pragma once
// Files are written under a temporary name beside their target and renamed into place when
// complete, so a killed engine never leaves a half-written file under a final name.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/files.hpp"

namespace tovu::standin {

namespace fs = std::filesystem;

// The work folder (TOVU_WORK_DIR, else as the app resolves it) and the output folder
// (TOVU_OUTPUT_DIR, else the folder out in the work folder).
fs::path work_dir();
fs::path output_root();

// ".tovu-partial-<pid>-<name>" beside the target.
fs::path partial_path_for(const fs::path& target);

// A file being written: lives at a partial path until commit() renames it over the target.
// Dropped without commit, the partial file is removed.
class PartialFile {
 public:
  explicit PartialFile(fs::path target);
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  ~PartialFile();
  const fs::path& path() const { return partial_; }
  const fs::path& target() const { return target_; }
  void commit();

 private:
  fs::path target_;
  fs::path partial_;
  int slot_ = -1;
  bool done_ = false;
};

// A private folder for intermediate files, removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir();
  // A path inside it, registered for removal on a stop.
  fs::path file(const std::string& name);

 private:
  fs::path dir_;
  std::vector<int> slots_;
};

// Writes the bytes under a partial name, flushes them and renames them over the target; an
// existing target keeps its permissions.
void write_file_atomic(const fs::path& target, const std::string& bytes);
// The whole file, or none when it cannot be read.
using tovu::read_file_text;

// Removes ".tovu-partial-*" entries older than an hour directly inside each folder.
void remove_stale_partials(const std::vector<fs::path>& folders);
// The folders the engine writes into, for the start-up clean.
std::vector<fs::path> engine_folders();

// Moves a file, replacing the target; copies and removes across file systems.
void move_file(const fs::path& from, const fs::path& to);

}  // namespace tovu::standin
