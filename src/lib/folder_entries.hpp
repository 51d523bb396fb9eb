#pragma once
// Looking at what an opened folder holds: which file a name led to, an entry's own status, the
// folders and names in it, and a path that reaches what a descriptor holds.
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "lib/unique_fd.hpp"

namespace tovu {

// Which file a name led to when it was looked at.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
FileIdentity identity_of(const struct stat& status);

// An entry of an opened folder: the folder, and the entry's name in it.
struct FoundEntry {
  UniqueFd folder;
  std::string name;
};

// The entry's own status (a link is looked at, not followed); none with `error` set.
std::optional<struct stat> entry_status(int folder, const std::string& name,
                                        std::error_code& error);
std::optional<struct stat> entry_status(int folder, const std::string& name);

// A folder inside an opened folder, opened without following a link.
UniqueFd open_child_folder(int folder, const std::string& name, std::error_code& error);

// The names in an opened folder, "." and ".." left out; none when it cannot be listed.
std::optional<std::vector<std::string>> entry_names(int folder);

// A path that reaches, through the kernel's own link for an open descriptor, exactly what `fd`
// holds (with a name: that name inside the folder `fd` holds), for helpers and programs that
// take a path: they act on what was found instead of looking its path up again.
std::filesystem::path path_through(int fd, const std::string& name = {});

}  // namespace tovu
