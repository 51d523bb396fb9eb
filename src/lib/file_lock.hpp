#pragma once
// Advisory locks shared between processes: the app and the engine take the same lock on a
// file before they read, change and rewrite it, so neither loses the other's change. The lock
// lives on a companion file "<name>.lock" beside the file, since the file itself is replaced
// by a rename on every write.
#include <filesystem>
#include <optional>
#include <string>

namespace tovu {

class FileLock {
 public:
  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  ~FileLock();

  // Waits for the exclusive lock of `file`, creating its lock file when needed (not its
  // folder). None, with `error` set to the system's description, when that fails.
  static std::optional<FileLock> acquire(const std::filesystem::path& file, std::string& error);

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The companion lock file of a file: its path with ".lock" appended.
std::filesystem::path lock_path_for(const std::filesystem::path& file);

}  // namespace tovu
