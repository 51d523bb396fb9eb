/*
 * Looks at entries relative to a folder that is already open, so renaming a folder above it cannot
 * redirect a lookup. Failures come back as an empty result or handle, with the system's reason
 * where the caller passes an error to fill.
 */
#include "lib/folder_entries.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "lib/opened_folder_shared.hpp"

namespace tovu {

FileIdentity identity_of(const struct stat& status) {
  return {status.st_dev, status.st_ino};
}

std::optional<struct stat> entry_status(int folder, const std::string& name,
                                        std::error_code& error) {
  struct stat status {};
  if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    error = system_error(errno);
    return std::nullopt;
  }
  // Cleared on success, so a value left from an earlier call is not taken for a failure.
  error.clear();
  return status;
}

std::optional<struct stat> entry_status(int folder, const std::string& name) {
  std::error_code ignored;
  return entry_status(folder, name, ignored);
}

UniqueFd open_child_folder(int folder, const std::string& name, std::error_code& error) {
  UniqueFd child(::openat(folder, name.c_str(), kWalkFlags));
  error = child ? std::error_code() : system_error(errno);
  return child;
}

std::optional<std::vector<std::string>> entry_names(int folder) {
  // Opening "." again gives the listing its own read position and a readable descriptor even where
  // the caller's is O_PATH. closedir closes this one and leaves the caller's open.
  int readable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readable < 0) return std::nullopt;
  DIR* listing = ::fdopendir(readable);
  if (!listing) {
    ::close(readable);
    return std::nullopt;
  }
  std::vector<std::string> names;
  // readdir returns null both at the end and on failure; only errno tells them apart.
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  // Taken before closedir, which may change errno itself.
  bool failed = errno != 0;
  ::closedir(listing);
  if (failed) return std::nullopt;
  return names;
}

std::filesystem::path path_through(int fd, const std::string& name) {
  // Good only while fd stays open: afterwards the number may lead nowhere or to another file.
  std::filesystem::path path = "/proc/self/fd/" + std::to_string(fd);
  return name.empty() ? path : path / name;
}

}  // namespace tovu
