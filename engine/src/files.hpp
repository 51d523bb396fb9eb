#pragma once
// Files are written under a temporary name beside their target and renamed into place when
// complete, so a killed engine never leaves a half-written file under a final name. What the
// engine writes into is a folder held open: the temporary file is made new inside it, the tools
// write that very file, and the rename happens inside that very folder, so a name changed by
// someone else meanwhile leads nowhere.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/files.hpp"
#include "lib/unique_fd.hpp"

namespace tovu::standin {

namespace fs = std::filesystem;

// The work folder (TOVU_WORK_DIR, else as the app resolves it) and the output folder
// (TOVU_OUTPUT_DIR, else the folder out in the work folder).
fs::path work_dir();
fs::path output_root();

// A folder held open, and where it was found (for records and messages).
struct HeldFolder {
  UniqueFd fd;
  fs::path path;
};

// "/proc/<pid>/fd/<fd>" (with a name: that name in the folder `fd` holds): exactly what the
// engine holds, for the tools it runs, which look up nothing by its old name.
fs::path held_path(int fd, const std::string& name = {});

// The folder at `path`, made when missing, opened as its path leads: the work folder's own
// folders and the output folder itself are the user's choice of place.
HeldFolder hold_folder(const fs::path& path);

// A folder of Tovu's own in `parent`: made when missing (`make`), opened without following a
// link, and only when it is this user's and no other account can change it. A folder made here
// has no group or other write whatever the umask or a setgid parent. None otherwise.
std::optional<HeldFolder> own_folder(const HeldFolder& parent, const std::string& name,
                                     bool make = true);
// Fails the job: the folder is not one of Tovu's own.
[[noreturn]] void refuse_folder(const fs::path& folder);
// own_folder, failing the job when the folder is not one of Tovu's own.
HeldFolder own_folder_or_fail(const HeldFolder& parent, const std::string& name);

// A file being written: made new as ".tovu-partial-<pid>-<random>-<name>" in the held folder
// (never a name already there, never through a link) and renamed over the name by commit().
// Dropped without commit, the partial file is removed.
class PartialFile {
 public:
  PartialFile(const HeldFolder& folder, std::string name);
  // Beside `target`, in its folder made when missing and held as its path leads.
  explicit PartialFile(const fs::path& target);
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  ~PartialFile();
  // The partial file itself as held: what the tools write.
  const fs::path& path() const { return path_; }
  // Where it goes, for records and messages.
  const fs::path& target() const { return target_; }
  // Writes the bytes (with the permissions of the user's own file it replaces) and flushes them.
  void write(const std::string& bytes);
  void commit();

 private:
  void make(int folder, const fs::path& folder_path);
  UniqueFd folder_;
  UniqueFd file_;
  std::string name_, partial_name_;
  fs::path target_, path_;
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
// existing target of the user's own keeps its permissions.
void write_file_atomic(const fs::path& target, const std::string& bytes);
void write_file_atomic(const HeldFolder& folder, const std::string& name,
                       const std::string& bytes);
// The whole file, or none when it cannot be read.
using tovu::read_file_text;

// Removes ".tovu-partial-*" entries older than an hour directly inside the engine's folders:
// the work folder's, and in the output folder only folders of Tovu's own, reached without
// following a link.
void remove_stale_partials();

}  // namespace tovu::standin
