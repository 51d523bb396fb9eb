/*
 * Opens files and folders by walking a path one name at a time from an open folder, so that
 * renaming a folder already passed does not redirect the walk. The nofollow functions start at the
 * deepest trusted folder, or at "/", and go down from there. The walked functions rest on
 * walk_to_last, which resolves links itself under a FollowLinks choice and leaves the last name
 * for its caller to open. Failures give an empty result, and the functions that take an error set
 * it.
 */
#include "lib/walked_path.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <string>

#include "lib/files.hpp"
#include "lib/folder_access.hpp"
#include "lib/opened_folder_shared.hpp"
#include "lib/paths.hpp"

namespace tovu {

namespace fs = std::filesystem;

namespace {

// The trusted folder the path lies in, the longest when several do.
const fs::path* trusted_start(const fs::path& path, const std::vector<fs::path>& trusted) {
  const fs::path* best = nullptr;
  size_t best_depth = 0;
  for (const fs::path& folder : trusted) {
    if (!folder.is_absolute() || !is_within_lexically(path, folder)) continue;
    // Depth counts path parts, the root included: for /data/out/x, /data has 2 and /data/out has
    // 3, so the latter wins. On a tie the earlier one stays.
    size_t depth = std::distance(folder.begin(), folder.end());
    if (!best || depth > best_depth) {
      best = &folder;
      best_depth = depth;
    }
  }
  return best;
}

}  // namespace

UniqueFd open_folder_nofollow(const fs::path& path, std::error_code& error,
                              const std::vector<fs::path>& trusted) {
  error.clear();
  if (!path.is_absolute()) {
    error = system_error(EINVAL);
    return {};
  }
  const fs::path* start = trusted_start(path, trusted);
  // The starting folder is opened as the system resolves it, links included. O_PATH gives a handle
  // to walk from without needing read permission on the folder.
  UniqueFd folder(::open(start ? start->c_str() : "/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder) {
    error = system_error(errno);
    return {};
  }
  // When the path is the start itself this is ".", which the loop skips.
  fs::path rest = start ? path.lexically_relative(*start) : path.relative_path();
  for (const fs::path& part : rest) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    // Refused rather than walked, since it could climb out of the trusted folder.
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
  // A path with a closing slash has an empty last name, so "/a/b/" is refused too.
  if (name.empty() || name == "." || name == "..") {
    error = system_error(EINVAL);
    return std::nullopt;
  }
  UniqueFd folder = open_folder_nofollow(path.parent_path(), error, trusted);
  if (!folder) return std::nullopt;
  return FoundEntry{std::move(folder), name.string()};
}

std::optional<struct stat> status_nofollow(const fs::path& path,
                                           const std::vector<fs::path>& trusted) {
  // The reason is dropped, so a caller cannot tell a missing folder from a refused path.
  std::error_code ec;
  auto found = find_entry_nofollow(path, ec, trusted);
  if (!found) return std::nullopt;
  return entry_status(found->folder.get(), found->name);
}

namespace {

// Walks `path` one name at a time, holding each folder on the way open and following links as
// `links` says: the folder holding the last name and that name ("." where the path ends at a
// folder), looked at without following a link.
struct Walked {
  UniqueFd folder;
  std::string name;
  struct stat status {};
};
std::optional<Walked> walk_to_last(const fs::path& path, FollowLinks links,
                                   std::error_code& error) {
  auto fail = [&](std::error_code why) -> std::optional<Walked> {
    error = why;
    return std::nullopt;
  };
  std::deque<std::string> names;
  // A relative path starts here, at the working directory; take() replaces the handle for an
  // absolute one.
  UniqueFd folder(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat folder_status {};
  // Takes the names of `more` ahead of those still to walk; an absolute one starts at "/".
  auto take = [&](const fs::path& more) -> bool {
    std::vector<std::string> parts;
    for (const auto& part : more.relative_path()) parts.push_back(part.string());
    // For l/x where l links to a/b, the queue becomes a, b, x. A relative target goes on from the
    // folder holding the link, since the link was not entered.
    names.insert(names.begin(), parts.begin(), parts.end());
    if (more.is_absolute()) folder = UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    // folder_status must keep describing folder: the check on links and the final "." both use it.
    return folder && ::fstat(folder.get(), &folder_status) == 0;
  };
  if (!take(path)) return fail(system_error(errno));
  int followed = 0;
  while (!names.empty()) {
    std::string name = std::move(names.front());
    names.pop_front();
    if (name.empty() || name == ".") continue;
    struct stat status {};
    if (::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
      return fail(system_error(errno));
    if (S_ISLNK(status.st_mode)) {
      // A link as the last name gives ELOOP, one on the way ENOTDIR.
      if (links == FollowLinks::Never) return fail(system_error(names.empty() ? ELOOP : ENOTDIR));
      if (!name_held_by_user(folder.get(), folder_status, status))
        return fail(changeable_route_error());
      // Ends a loop of links, which would refill the queue for ever; the 41st link fails.
      if (++followed > 40) return fail(system_error(ELOOP));
      std::string target(PATH_MAX, '\0');
      ssize_t length = ::readlinkat(folder.get(), name.c_str(), target.data(), target.size());
      // A target that fills the buffer may have been cut short, so it is refused.
      if (length <= 0 || static_cast<size_t>(length) >= target.size())
        return fail(system_error(length < 0 ? errno : ENOENT));
      target.resize(static_cast<size_t>(length));
      if (!take(fs::path(target))) return fail(system_error(errno));
      continue;
    }
    // The last name is returned unopened, whatever its type, so that the caller picks how to open
    // it.
    if (names.empty()) return Walked{std::move(folder), std::move(name), status};
    if (!S_ISDIR(status.st_mode)) return fail(system_error(ENOTDIR));
    UniqueFd next(::openat(folder.get(), name.c_str(), kWalkFlags));
    // The status is read from the open handle, as the name may have come to mean another folder
    // since fstatat.
    if (!next || ::fstat(next.get(), &folder_status) != 0) return fail(system_error(errno));
    folder = std::move(next);
  }
  // Reached when the path's form ends at a folder, as "/", "a/" or "a/." do.
  return Walked{std::move(folder), ".", folder_status};
}

}  // namespace

std::optional<OpenedFile> open_regular_file_walked(const fs::path& path, FollowLinks links,
                                                   std::error_code& error) {
  auto fail = [&](std::error_code why) -> std::optional<OpenedFile> {
    error = why;
    return std::nullopt;
  };
  auto walked = walk_to_last(path, links, error);
  if (!walked) return std::nullopt;
  // What the walk looked at, held without following a link put there since.
  UniqueFd thing(
      ::openat(walked->folder.get(), walked->name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat status {};
  // The type is tested on the O_PATH handle first, because a real open of a FIFO or a device could
  // block or have effects.
  if (!thing || ::fstat(thing.get(), &status) != 0) return fail(system_error(errno));
  if (S_ISLNK(status.st_mode)) return fail(system_error(ELOOP));
  if (S_ISDIR(status.st_mode)) return fail(system_error(EISDIR));
  if (!S_ISREG(status.st_mode)) return fail(not_regular_file_error());
  // Opened again through the kernel's link for what was found: the same file, by no name.
  UniqueFd readable(::open(path_through(thing.get()).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!readable || ::fstat(readable.get(), &status) != 0) return fail(system_error(errno));
  error.clear();
  return OpenedFile{std::move(readable), static_cast<uint64_t>(status.st_size)};
}

UniqueFd open_folder_walked(const fs::path& path, FollowLinks links, std::error_code& error) {
  // A stored path names its folders one by one: ".." after a link would lead beside the link's
  // target, not where the path says.
  for (const auto& part : path.relative_path()) {
    if (part == "..") {
      error = system_error(EINVAL);
      return {};
    }
  }
  auto walked = walk_to_last(path, links, error);
  if (!walked) return {};
  // Opening "." inside the held folder opens that folder anew, so both results of the walk are
  // handled alike.
  UniqueFd folder(::openat(walked->folder.get(), walked->name.c_str(), kWalkFlags));
  if (!folder) {
    error = system_error(errno);
    return {};
  }
  error.clear();
  return folder;
}

std::optional<FoundEntry> find_entry_walked(const fs::path& path, std::error_code& error) {
  fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") {
    error = system_error(EINVAL);
    return std::nullopt;
  }
  // The last name is not looked up, so an entry that does not exist still gives a result when its
  // folder opens.
  UniqueFd folder = open_folder_walked(path.parent_path(), FollowLinks::WhereHeld, error);
  if (!folder) return std::nullopt;
  return FoundEntry{std::move(folder), name.string()};
}

}  // namespace tovu
