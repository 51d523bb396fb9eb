#pragma once
// Files are written under a temporary name beside their target and renamed into place when
// complete, so a killed engine never leaves a half-written file under a final name. What the
// engine writes into is a folder held open: the temporary file is made new inside it, the tools
// write that very file, and the rename happens inside that very folder, so a name changed by
// someone else meanwhile leads nowhere.
#include <sys/stat.h>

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

// `what` ("Tovu couldn't make the preview of …") followed by why the drive of Tovu's work folder
// refused it (`error`): full, can only be read, or went away; none for any other cause.
std::optional<std::string> work_folder_refused_text(const std::string& what, int error);
// What a write of Tovu's own in its work folder (a database, a record) was for, as the user hears it.
inline constexpr const char* kWorkFilesNotSaved = "Tovu couldn't save its working files";

// A folder held open, and where it was found (for records and messages).
struct HeldFolder {
  UniqueFd fd;
  fs::path path;
};

// "/proc/<pid>/fd/<fd>" (with a name: that name in the folder `fd` holds): exactly what the
// engine holds, for the tools it runs, which look up nothing by its old name.
fs::path held_path(int fd, const std::string& name = {});

// The folder at `path`, opened (readable) by the walk: one name at a time from "/", following
// only a link no other account could have put (FollowLinks::WhereHeld). None with `error` set.
UniqueFd walk_to_folder(const fs::path& path, std::error_code& error);

// The folder at `path`, reached by walk_to_folder, made when missing (each missing folder made
// inside the one above it, held open): the output folder and the work folder's own folders.
// Fails the job, naming the folder, where it cannot be reached so.
HeldFolder hold_folder(const fs::path& path);

// A folder of Tovu's own in `parent`: made when missing (`make`), opened without following a
// link, and only when it is the user's own (users_own_folder: this user's, or on a drive whose
// owner shown is no account's doing), whatever mode the drive shows. A folder made here has no
// group or other write whatever the umask or a setgid parent. None otherwise.
// `not_made`, when given, is set to why the folder could not be made where it is not there
// (a full drive, one that can only be read); it stays 0 where the folder is there but not one
// of the user's own.
std::optional<HeldFolder> own_folder(const HeldFolder& parent, const std::string& name,
                                     bool make = true, int* not_made = nullptr);
// The folder `name` this job has just made in `parent`, opened without following a link, as
// own_folder opens one.
std::optional<HeldFolder> own_folder_made(const HeldFolder& parent, const std::string& name);
// Notes a folder this job made in `parent`: when the job fails, settle_folders_made(true)
// removes it again if it is empty, and so does a stop, so a failed or stopped job leaves no
// folder behind.
void note_folder_made(const HeldFolder& parent, const std::string& name);
void settle_folders_made(bool failed);
// Fails the job: the folder is not one of Tovu's own.
[[noreturn]] void refuse_folder(const fs::path& folder);
// own_folder, failing the job when the folder is not one of Tovu's own.
HeldFolder own_folder_or_fail(const HeldFolder& parent, const std::string& name);

// How a PartialFile takes its name. Replace: over whatever file of the engine's is there (its
// own files in the work folder; a recut over its run's cut). New: only a name that is free,
// claimed at once by ".tovu-partial-claim-<name>" made beside it exclusively and locked while
// the job lives (a job that finds the name or a live claim takes another; a claim nobody
// locks is a dead job's, and goes), and never renamed over anything: a file that came under
// the name meanwhile stays, and the commit fails. The claim goes when the file is done.
enum class NameUse { Replace, New };
// Thrown by a PartialFile made with NameUse::New when something is already under the name.
struct NameTaken {};

// A file being written: made new as ".tovu-partial-<pid>-<random>-<name>" in the held folder
// (never a name already there, never through a link) and renamed over the name by commit().
// Dropped without commit, the partial file is removed. What a tool wrote there is committed only
// once check_made (media.hpp) has read it back whole; commit() refuses it otherwise.
class PartialFile;
void mark_read_back(PartialFile& file);

class PartialFile {
 public:
  PartialFile(const HeldFolder& folder, std::string name, NameUse use = NameUse::Replace);
  // Beside `target`, in its folder made when missing and held as its path leads.
  explicit PartialFile(const fs::path& target);
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  ~PartialFile();
  // The partial file itself as held: what the tools write.
  const fs::path& path() const { return path_; }
  // Where it goes, for records and messages.
  const fs::path& target() const { return target_; }
  // What the file made here is (its device, inode, size and times), read from the file itself:
  // after commit() the file under the target name, whatever that name leads to since.
  std::optional<struct stat> made_status() const;
  // Once committed, the file is the job's until a record names it: a stop or a failure before
  // then removes it as it removes partial files. The slot is let go (unregister_temp) once the
  // record is written, with stops held off meanwhile (StopsHeld), so that a stop landing as the
  // job ends finds either no file or the file recorded.
  int removed_unless_recorded() const;
  // Writes the bytes (with the permissions of the user's own file it replaces) and flushes them.
  void write(const std::string& bytes);
  void commit();

 private:
  friend void mark_read_back(PartialFile& file);
  void make(int folder, const fs::path& folder_path, NameUse use);
  // Removes the claim made for the name, when it is still the one made.
  void drop_claim();
  UniqueFd folder_;
  UniqueFd file_;
  UniqueFd claim_;  // the claim of the name, with NameUse::New
  std::string claim_name_;
  int claim_slot_ = -1;
  std::string name_, partial_name_;
  fs::path target_, path_;
  int slot_ = -1;
  bool done_ = false;
  bool whole_ = false;  // written here, or read back whole by check_made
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
  UniqueFd held_;  // the folder, locked while the job lives
  std::vector<int> slots_;
};

// Writes the bytes under a partial name, flushes them and renames them over the target; an
// existing target of the user's own keeps its permissions.
void write_file_atomic(const fs::path& target, const std::string& bytes);
void write_file_atomic(const HeldFolder& folder, const std::string& name,
                       const std::string& bytes, NameUse use = NameUse::Replace);
// The whole file, or none when it cannot be read.
using tovu::read_file_text;

// Removes ".tovu-partial-*" entries older than an hour directly inside the work folder's own
// folders, and those of dead jobs (remove_dead_partials) in its cache whatever their age. The
// output folder is never looked at here.
void remove_stale_partials();

// Removes what dead jobs left directly inside the folder: ".tovu-partial-*" entries (partial
// files and claims) that no live job holds locked. Once per folder in a job; done by every
// PartialFile before it writes there.
void remove_dead_partials(int folder);

}  // namespace tovu::standin
