#pragma once
// Reading a whole file, and replacing a file atomically: a reader sees the old content or the
// new, never a part, and a crash leaves no half-written file under the target's name.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "lib/unique_fd.hpp"

namespace tovu {

// True when the path names a regular file (links followed); false when it cannot be told.
bool is_file(const std::filesystem::path& path);

// How much of a file Tovu keeps reads at most, unless its kind asks for less.
inline constexpr uint64_t kStoredFileLimit = uint64_t{256} << 20;

// A regular file opened for reading, with its size when it was opened.
struct OpenedFile {
  UniqueFd fd;
  uint64_t size = 0;
};
// Opens a file for reading only when it is a regular file (links followed). A FIFO, a socket
// or a device is refused without waiting for a writer, a folder as one. None with `error`
// set: the system's reason, or not_regular_file_error().
std::optional<OpenedFile> open_regular_file(const std::filesystem::path& path,
                                            std::error_code& error);

// Said of a FIFO, socket or device where a file was expected ("Not a regular file").
std::error_code not_regular_file_error();
// The failure of a way to a file that leads through a link another account could have put or
// changed ("Another account can change a folder on the way").
std::error_code changeable_route_error();

// The whole content of a regular file (as open_regular_file opens it), or none when it cannot
// be opened or read (`error` then says why). A file larger than `limit` bytes is not read:
// the error is then std::errc::file_too_large.
std::optional<std::string> read_file_text(const std::filesystem::path& path,
                                          uint64_t limit = kStoredFileLimit);
std::optional<std::string> read_file_text(const std::filesystem::path& path, std::error_code& error,
                                          uint64_t limit = kStoredFileLimit);

// The folder a drive is mounted on that `path` lies below, where the desktop or an fstab line
// mounts drives (".../media/<login>/<drive>", ".../run/media/<login>/<drive>",
// ".../media/<drive>", ".../mnt/<drive>"), when nothing is mounted there: the drive is not
// plugged in. None for a path on a drive that is there, or anywhere else.
std::optional<std::filesystem::path> unplugged_drive(const std::filesystem::path& path);

// The sentence for a file or folder `made` that its drive refused (`error`): the drive is
// full, or can only be read; none for any other cause.
std::optional<std::string> drive_refused_text(const std::filesystem::path& made, int error);

// Writes every byte to the open file, going on after an interrupted write; the errno of a
// failure, or 0.
int write_all(int fd, std::string_view bytes);

// The permissions a file written over `target` keeps: the target's own when it is a regular
// file of this user's. A link there, or another account's file, lends none.
std::optional<mode_t> mode_kept_by(const std::filesystem::path& target);

// How write_file_atomically writes.
struct AtomicWrite {
  // Permissions of a new file, less the umask.
  mode_t mode = 0644;
  // An existing target keeps its permissions (see mode_kept_by); when false it gets `mode`
  // like a new file.
  bool keep_mode = true;
  // The temporary file, in the target's folder. Empty: a fresh name beside the target.
  // Anything already at a given name is replaced.
  std::filesystem::path temp;
};

// Writes the bytes to a temporary file beside the target, flushes it to disk, renames it over
// the target and flushes the folder. On failure the temporary file is removed, the target is
// left as it was, and the system's description of the failure is returned.
std::optional<std::string> write_file_atomically(const std::filesystem::path& target,
                                                 std::string_view bytes,
                                                 const AtomicWrite& how = {});

// The two steps of write_file_atomically, for a writer that keeps track of its temporary file
// itself or tells the steps' failures apart. The first writes the bytes to how.temp (which
// must be given) with the permissions the target is to have, flushed to disk, and removes it
// again on failure; the second renames a finished file over its target and flushes the folder.
std::optional<std::string> write_temporary_file(const std::filesystem::path& target,
                                                std::string_view bytes, const AtomicWrite& how);
std::optional<std::string> rename_over(const std::filesystem::path& from,
                                       const std::filesystem::path& to);

// Flushes a folder's entries to disk, so that a rename or removal in it outlasts a crash; an
// empty path is the working folder. A folder that cannot be opened or flushed is passed over.
void sync_folder(const std::filesystem::path& folder);

// Said by a wait for a lock that ended because Tovu is closing.
inline constexpr const char* kClosingText = "Tovu is closing.";

// An advisory lock on a file, held across processes until the object is gone. Threads and
// processes that take it on the same path wait for each other.
class FileLock {
 public:
  // Waits for the lock on `path` (created, readable by the user only, when missing); none
  // when the file cannot be opened or locked (`error` then says why in the system's words).
  static std::optional<FileLock> acquire(const std::filesystem::path& path, std::string& error);
  // As acquire, but without waiting: none with an empty `error` when someone else holds it.
  static std::optional<FileLock> try_acquire(const std::filesystem::path& path, std::string& error);
  // As acquire, but shared: any number of holders share it, and acquire and try_acquire wait
  // for them all to let go.
  static std::optional<FileLock> acquire_shared(const std::filesystem::path& path,
                                                std::string& error);
  // Ends every wait for a lock in this process, those under way and those to come: each gives
  // up with kClosingText as its error. For the window's exit, so that no command waiting for a
  // lock another process holds keeps the window from closing.
  static void stop_waiting();
  // Whether `path` still names the file locked (a lock file removed meanwhile does not).
  bool still_at(const std::filesystem::path& path) const;
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The companion lock file of a file that is replaced by renames on every write: its path
// with ".lock" appended, so that readers and writers lock the same inode.
std::filesystem::path lock_path_for(const std::filesystem::path& file);

// Removes the temporary files that a writer left in the folder when its process was killed
// partway: names "<target>.part-<pid>-<n>" (write_file_atomically) or "<target>.editing-<pid>"
// (the clips files) whose process no longer runs. In a folder that holds the user's own files
// too, `prefix` keeps it to the names Tovu's writer there gives its temporary files.
void remove_stale_temporary_files(const std::filesystem::path& folder,
                                  std::string_view prefix = {});

// Moves a file into `folder` under its own file name, or when a file of that name is there
// under the first free numbered name ("photo (2).jpg", "photo (3).jpg" ...). Nothing already
// in the folder is ever replaced. Gives the path the file now has, or the system's
// description of the failure (the file then stays where it was).
struct MovedFile {
  std::filesystem::path path;
  std::optional<std::string> failure;
};
// "name", then "name (2)", "name (3)" ... with the extension kept at the end, in at most
// `max_bytes` bytes: the stem is cut at a character's edge where the whole would be longer.
std::string numbered_name(const std::filesystem::path& name, int n, size_t max_bytes = 255);
MovedFile move_to_free_name(const std::filesystem::path& from, const std::filesystem::path& folder);
// Moves a file to exactly `to`, failing rather than replacing a file there.
std::optional<std::string> move_without_replacing(const std::filesystem::path& from,
                                                  const std::filesystem::path& to);

}  // namespace tovu
