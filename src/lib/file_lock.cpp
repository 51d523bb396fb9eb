/*
 * Takes an exclusive flock on a file's companion and ties it to the life of a FileLock.
 */
#include "lib/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tovu {

std::filesystem::path lock_path_for(const std::filesystem::path& file) {
  std::filesystem::path lock = file;
  lock += ".lock";
  return lock;
}

std::optional<FileLock> FileLock::acquire(const std::filesystem::path& file, std::string& error) {
  std::filesystem::path path = lock_path_for(file);
  // O_CLOEXEC keeps a program started by exec from inheriting the descriptor, which would hold the
  // lock on.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    // The text is taken before the close, which may change errno.
    error = std::strerror(errno);
    ::close(fd);
    return std::nullopt;
  }
  return FileLock(fd);
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

}  // namespace tovu
