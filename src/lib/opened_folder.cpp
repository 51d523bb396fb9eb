#include "lib/opened_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <string_view>

#include "lib/files.hpp"
#include "lib/paths.hpp"

namespace tovu {

namespace fs = std::filesystem;

namespace {

constexpr int kWalkFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::error_code system_error(int number) {
  return std::error_code(number, std::system_category());
}

// The trusted folder the path lies in, the longest when several do.
const fs::path* trusted_start(const fs::path& path, const std::vector<fs::path>& trusted) {
  const fs::path* best = nullptr;
  size_t best_depth = 0;
  for (const fs::path& folder : trusted) {
    if (!folder.is_absolute() || !is_within_lexically(path, folder)) continue;
    size_t depth = std::distance(folder.begin(), folder.end());
    if (!best || depth > best_depth) {
      best = &folder;
      best_depth = depth;
    }
  }
  return best;
}

// renameat2 without replacing; a file system without the flag gets a hard link and an unlink,
// which fail as well when the name is taken (a folder cannot be linked: it stays).
int rename_unless_taken(int from_folder, const std::string& from, int to_folder,
                        const std::string& to) {
  if (::renameat2(from_folder, from.c_str(), to_folder, to.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::linkat(from_folder, from.c_str(), to_folder, to.c_str(), 0) != 0) return errno;
  if (::unlinkat(from_folder, from.c_str(), 0) != 0) {
    int error = errno;
    ::unlinkat(to_folder, to.c_str(), 0);
    return error;
  }
  return 0;
}

}  // namespace

FileIdentity identity_of(const struct stat& status) {
  return {status.st_dev, status.st_ino};
}

UniqueFd open_folder_nofollow(const fs::path& path, std::error_code& error,
                              const std::vector<fs::path>& trusted) {
  error.clear();
  if (!path.is_absolute()) {
    error = system_error(EINVAL);
    return {};
  }
  const fs::path* start = trusted_start(path, trusted);
  UniqueFd folder(::open(start ? start->c_str() : "/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder) {
    error = system_error(errno);
    return {};
  }
  fs::path rest = start ? path.lexically_relative(*start) : path.relative_path();
  for (const fs::path& part : rest) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      error = system_error(EINVAL);
      return {};
    }
    UniqueFd next(::openat(folder.get(), name.c_str(), kWalkFlags));
    if (!next) {
      error = system_error(errno);
      return {};
    }
    folder = std::move(next);
  }
  return folder;
}

std::optional<FoundEntry> find_entry_nofollow(const fs::path& path, std::error_code& error,
                                              const std::vector<fs::path>& trusted) {
  fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") {
    error = system_error(EINVAL);
    return std::nullopt;
  }
  UniqueFd folder = open_folder_nofollow(path.parent_path(), error, trusted);
  if (!folder) return std::nullopt;
  return FoundEntry{std::move(folder), name.string()};
}

std::optional<struct stat> entry_status(int folder, const std::string& name,
                                        std::error_code& error) {
  struct stat status {};
  if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    error = system_error(errno);
    return std::nullopt;
  }
  error.clear();
  return status;
}

std::optional<struct stat> entry_status(int folder, const std::string& name) {
  std::error_code ignored;
  return entry_status(folder, name, ignored);
}

std::optional<struct stat> status_nofollow(const fs::path& path,
                                           const std::vector<fs::path>& trusted) {
  std::error_code ec;
  auto found = find_entry_nofollow(path, ec, trusted);
  if (!found) return std::nullopt;
  return entry_status(found->folder.get(), found->name);
}

UniqueFd open_child_folder(int folder, const std::string& name, std::error_code& error) {
  UniqueFd child(::openat(folder, name.c_str(), kWalkFlags));
  error = child ? std::error_code() : system_error(errno);
  return child;
}

std::optional<std::vector<std::string>> entry_names(int folder) {
  int readable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readable < 0) return std::nullopt;
  DIR* listing = ::fdopendir(readable);
  if (!listing) {
    ::close(readable);
    return std::nullopt;
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  bool failed = errno != 0;
  ::closedir(listing);
  if (failed) return std::nullopt;
  return names;
}

int move_entry(int from_folder, const std::string& from, int to_folder, const std::string& to,
               const std::optional<FileIdentity>& expected) {
  if (expected) {
    std::error_code error;
    auto found = entry_status(from_folder, from, error);
    if (!found) return error.value();
    if (identity_of(*found) != *expected) return ESTALE;
  }
  if (int error = rename_unless_taken(from_folder, from, to_folder, to)) return error;
  if (!expected) return 0;
  auto arrived = entry_status(to_folder, to);
  if (arrived && identity_of(*arrived) == *expected) return 0;
  // Something else took the name between looking and renaming: it goes back untouched.
  rename_unless_taken(to_folder, to, from_folder, from);
  return ESTALE;
}

std::optional<std::string> move_entry_to_free_name(int from_folder, const std::string& from,
                                                   int to_folder, std::error_code& error,
                                                   const std::optional<FileIdentity>& expected) {
  for (int n = 1; n <= 100000; ++n) {
    std::string candidate = numbered_name(from, n);
    int failure = move_entry(from_folder, from, to_folder, candidate, expected);
    if (failure == 0) {
      error.clear();
      return candidate;
    }
    if (failure != EEXIST) {
      error = system_error(failure);
      return std::nullopt;
    }
  }
  error = system_error(EEXIST);
  return std::nullopt;
}

bool closed_to_others(const struct stat& folder) {
  return S_ISDIR(folder.st_mode) && folder.st_uid == ::geteuid() &&
         (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::filesystem::path path_through(int fd, const std::string& name) {
  std::filesystem::path path = "/proc/self/fd/" + std::to_string(fd);
  return name.empty() ? path : path / name;
}

bool private_group(gid_t gid) {
  std::vector<char> buffer(1 << 16);
  struct passwd user {};
  struct passwd* found_user = nullptr;
  if (::getpwuid_r(::geteuid(), &user, buffer.data(), buffer.size() / 2, &found_user) != 0 ||
      found_user == nullptr || user.pw_gid != gid) {
    return false;
  }
  struct group group {};
  struct group* found_group = nullptr;
  if (::getgrgid_r(gid, &group, buffer.data() + buffer.size() / 2, buffer.size() / 2,
                   &found_group) != 0 ||
      found_group == nullptr || std::string_view(group.gr_name) != user.pw_name) {
    return false;
  }
  for (char** member = group.gr_mem; *member != nullptr; ++member) {
    if (std::string_view(*member) != user.pw_name) return false;
  }
  return true;
}

namespace {

// Whether the folder carries an access ACL with more than the owner, group and other entries
// its mode shows. Unreadable counts as one.
bool has_named_acl(int folder) {
  constexpr ssize_t kBaseEntries = 4 + 3 * 8;  // the header and three entries of 8 bytes
  ssize_t size = ::getxattr(path_through(folder).c_str(), "system.posix_acl_access", nullptr, 0);
  if (size < 0) return errno != ENODATA && errno != ENOTSUP;
  return size > kBaseEntries;
}

}  // namespace

bool only_user_can_change(int folder) {
  struct stat info {};
  if (::fstat(folder, &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  if (info.st_uid != ::geteuid() && info.st_uid != 0) return false;
  if (info.st_mode & S_IWOTH) return false;
  if (!(info.st_mode & S_IWGRP)) return true;
  return !has_named_acl(folder) && private_group(info.st_gid);
}

namespace {

// Walks `path` one name at a time up to its last name, following a link on the way (the last
// name's too) only where no other account can change it: its folder is one only the user can
// change, or a sticky folder of theirs or root's and the link the user's or root's. The folder
// holding the last name, and that name ("." when the path ends at a folder); ELOOP for a link
// another account could have put there.
std::optional<FoundEntry> walk_to_last(const fs::path& path, std::error_code& error) {
  error.clear();
  auto fail = [&](int number) -> std::optional<FoundEntry> {
    error = system_error(number);
    return std::nullopt;
  };
  const uid_t user = ::geteuid();
  std::deque<std::string> names;
  UniqueFd folder(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  auto take = [&](const fs::path& more) {
    std::deque<std::string> parts;
    for (const auto& part : more.relative_path()) parts.push_back(part.string());
    names.insert(names.begin(), parts.begin(), parts.end());
    if (more.is_absolute()) folder = UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  };
  take(path);
  for (int links = 0; !names.empty();) {
    if (!folder) return fail(errno);
    std::string name = std::move(names.front());
    names.pop_front();
    if (name.empty() || name == ".") continue;
    struct stat entry {};
    if (::fstatat(folder.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT && names.empty()) return FoundEntry{std::move(folder), name};
      return fail(errno);
    }
    if (S_ISLNK(entry.st_mode)) {
      struct stat holder {};
      if (::fstat(folder.get(), &holder) != 0) return fail(errno);
      bool theirs_alone = holder.st_uid == user || holder.st_uid == 0;
      bool kept = only_user_can_change(folder.get()) ||
                  (theirs_alone && (holder.st_mode & S_ISVTX) &&
                   (entry.st_uid == user || entry.st_uid == 0));
      if (!kept || ++links > 40) return fail(ELOOP);
      std::string target(PATH_MAX, '\0');
      ssize_t length = ::readlinkat(folder.get(), name.c_str(), target.data(), target.size());
      if (length < 0) return fail(errno);
      if (length == 0 || static_cast<size_t>(length) >= target.size()) return fail(ENAMETOOLONG);
      target.resize(static_cast<size_t>(length));
      take(fs::path(target));
      continue;
    }
    if (names.empty()) return FoundEntry{std::move(folder), name};
    UniqueFd next(::openat(folder.get(), name.c_str(), kWalkFlags));
    if (!next) return fail(errno);
    folder = std::move(next);
  }
  if (!folder) return fail(errno);
  return FoundEntry{std::move(folder), "."};
}

}  // namespace

std::optional<OpenedFile> open_file_walked(const fs::path& path, std::error_code& error) {
  auto found = walk_to_last(path, error);
  if (!found) return std::nullopt;
  // A link put there since it was looked at is not followed (ELOOP); without O_NONBLOCK,
  // opening a FIFO would wait for a writer that may never come.
  UniqueFd fd(::openat(found->folder.get(), found->name.c_str(),
                       O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0) {
    error = system_error(errno);
    return std::nullopt;
  }
  if (S_ISDIR(st.st_mode)) {
    error = system_error(EISDIR);
  } else if (!S_ISREG(st.st_mode)) {
    error = not_regular_file_error();
  }
  if (error) return std::nullopt;
  return OpenedFile{std::move(fd), static_cast<uint64_t>(st.st_size)};
}

UniqueFd open_folder_walked(const fs::path& path, std::error_code& error) {
  auto found = walk_to_last(path, error);
  if (!found) return {};
  UniqueFd folder(::openat(found->folder.get(), found->name.c_str(), kWalkFlags));
  if (!folder) error = system_error(errno);
  return folder;
}

bool name_held_by_user(const struct stat& folder, const struct stat& entry) {
  const uid_t user = ::geteuid();
  auto ours = [&](uid_t owner) { return owner == user || owner == 0; };
  if (!ours(folder.st_uid)) return false;
  if ((folder.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
  return (folder.st_mode & S_ISVTX) != 0 && ours(entry.st_uid);
}

}  // namespace tovu
