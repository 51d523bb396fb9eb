#include "lib/opened_folder.hpp"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <algorithm>
#include <deque>
#include <mutex>
#include <sstream>

#include "lib/files.hpp"
#include "lib/paths.hpp"
#include "lib/same_entry.hpp"
#include "lib/unicode.hpp"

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

// Renames when the name `to` is seen free: the form left on a drive that can neither rename
// without replacing nor link.
int rename_once_free(int from_folder, const std::string& from, int to_folder,
                     const std::string& to) {
  struct stat there {};
  if (::fstatat(to_folder, to.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
    if (from == to || !same_entry(from_folder, from, to_folder, to)) return EEXIST;
  } else if (errno != ENOENT) {
    return errno;
  }
  return ::renameat(from_folder, from.c_str(), to_folder, to.c_str()) == 0 ? 0 : errno;
}

// renameat2 without replacing. A file system without the flag (FUSE ones such as exFAT or
// bindfs, some network shares) gets the safest form it has: into a folder no other account can
// change, a plain rename once the name is seen free, since only this user could take it
// meanwhile; elsewhere a hard link and an unlink, which fail as well when the name is taken;
// and where the drive cannot link (exFAT, FAT) or the entry is a folder, a plain rename once the
// name is seen free.
int rename_unless_taken(int from_folder, const std::string& from, int to_folder,
                        const std::string& to) {
  if (::renameat2(from_folder, from.c_str(), to_folder, to.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  // On a drive that folds case the new spelling of a name reaches the entry itself, which the
  // system counts as taken before the drive is asked: only the case changes.
  const int refused = errno;
  if (refused == EEXIST && from != to && same_entry(from_folder, from, to_folder, to))
    return ::renameat(from_folder, from.c_str(), to_folder, to.c_str()) == 0 ? 0 : errno;
  if (refused != EINVAL && refused != ENOSYS) return refused;
  if (only_user_can_change(to_folder)) return rename_once_free(from_folder, from, to_folder, to);
  if (::linkat(from_folder, from.c_str(), to_folder, to.c_str(), 0) != 0) {
    if (errno == EPERM || errno == ENOSYS || errno == EOPNOTSUPP)
      return rename_once_free(from_folder, from, to_folder, to);
    return errno;
  }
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

std::optional<std::string> listed_name(int folder, const std::string& name) {
  if (!entry_status(folder, name)) return std::nullopt;
  auto names = entry_names(folder);
  if (!names) return name;
  std::optional<std::string> folded;
  const std::string wanted = fold_case(name);
  for (const std::string& listed : *names) {
    if (listed == name) return name;
    if (fold_case(listed) == wanted) {
      if (folded) return name;  // more than one spelling listed: none can be told apart
      folded = listed;
    }
  }
  return folded.value_or(name);
}

bool same_entry(int from_folder, const std::string& from, int to_folder, const std::string& to) {
  auto source = entry_status(from_folder, from);
  auto target = entry_status(to_folder, to);
  if (!source || !target) return false;
  if (identity_of(*source) == identity_of(*target)) return true;
  struct stat a {}, b {};
  if (from == to || ::fstat(from_folder, &a) != 0 || ::fstat(to_folder, &b) != 0 ||
      identity_of(a) != identity_of(b))
    return false;
  return listed_name(to_folder, to) == from;
}

bool spells_folder(const std::filesystem::path& spelt, const std::filesystem::path& folder) {
  if (spelt == folder) return true;
  const std::string name = spelt.filename().string(), wanted = folder.filename().string();
  if (name.empty() || wanted.empty() || fold_case(name) != fold_case(wanted) ||
      !spells_folder(spelt.parent_path(), folder.parent_path()))
    return false;
  if (name == wanted) return true;
  UniqueFd parent(::open(folder.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return parent && (same_entry(parent.get(), name, parent.get(), wanted) ||
                    same_entry(parent.get(), wanted, parent.get(), name));
}

int move_entry(int from_folder, const std::string& from, int to_folder, const std::string& to,
               const std::optional<FileIdentity>& expected, bool* not_put_back,
               const MovePauses* pauses) {
  if (not_put_back) *not_put_back = false;
  // A folder moves only on a drive that keeps what is in it when it is renamed.
  if (auto status = entry_status(from_folder, from);
      status && S_ISDIR(status->st_mode) && !renames_folders(from_folder))
    return EOPNOTSUPP;
  if (expected) {
    std::error_code error;
    auto found = entry_status(from_folder, from, error);
    if (!found) return error.value();
    if (identity_of(*found) != *expected) return ESTALE;
  }
  if (pauses && pauses->before_rename) pauses->before_rename();
  if (int error = rename_unless_taken(from_folder, from, to_folder, to)) return error;
  if (!expected) return 0;
  auto arrived = entry_status(to_folder, to);
  if (arrived && identity_of(*arrived) == *expected) return 0;
  // Something else took the name between looking and renaming: it goes back untouched, and
  // when it cannot, the caller hears where it is.
  if (pauses && pauses->before_put_back) pauses->before_put_back();
  if (rename_unless_taken(to_folder, to, from_folder, from) != 0 && not_put_back) {
    *not_put_back = true;
  }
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

std::optional<std::string> link_entry_to_free_name(int from_folder, const std::string& from,
                                                   int held, const struct stat& status,
                                                   int to_folder, std::error_code& error,
                                                   const MovePauses* pauses) {
  const std::string through = "/proc/self/fd/" + std::to_string(held);
  std::string linked;
  for (int n = 1; n <= 100000 && linked.empty(); ++n) {
    std::string candidate = numbered_name(from, n);
    if (::linkat(AT_FDCWD, through.c_str(), to_folder, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      linked = candidate;
    } else if (errno != EEXIST) {
      error = system_error(errno);
      return std::nullopt;
    }
  }
  if (linked.empty()) {
    error = system_error(EEXIST);
    return std::nullopt;
  }
  if (pauses && pauses->before_rename) pauses->before_rename();
  auto there = entry_status(from_folder, from);
  int failure = 0;
  if (!there || identity_of(*there) != identity_of(status))
    failure = ESTALE;
  else if (::unlinkat(from_folder, from.c_str(), 0) != 0)
    failure = errno;
  if (failure == 0) {
    error.clear();
    return linked;
  }
  // The link made above goes again, only while it is still the file's.
  if (auto made = entry_status(to_folder, linked); made && identity_of(*made) == identity_of(status))
    ::unlinkat(to_folder, linked.c_str(), 0);
  error = system_error(failure);
  return std::nullopt;
}

namespace {

// Whether an account other than `except` has `gid` as its own first group. The account list is
// read one entry at a time through one shared position, so one reader at a time.
bool first_group_of_another(gid_t gid, uid_t except) {
  static std::mutex accounts;
  std::lock_guard<std::mutex> reading(accounts);
  ::setpwent();
  bool found = false;
  struct passwd other {};
  struct passwd* found_other = nullptr;
  std::vector<char> buffer(1 << 14);
  while (!found && ::getpwent_r(&other, buffer.data(), buffer.size(), &found_other) == 0 &&
         found_other != nullptr) {
    found = other.pw_gid == gid && other.pw_uid != except;
  }
  ::endpwent();
  return found;
}

}  // namespace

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
  // Nor may another account have it as its own first group.
  return !first_group_of_another(gid, user.pw_uid);
}

bool root_group_alone(gid_t gid) {
  if (gid != 0) return false;
  std::vector<char> buffer(1 << 16);
  struct group group {};
  struct group* found = nullptr;
  if (::getgrgid_r(gid, &group, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return false;
  for (char** member = group.gr_mem; *member != nullptr; ++member) {
    struct passwd account {};
    struct passwd* found_account = nullptr;
    std::vector<char> account_buffer(1 << 14);
    if (::getpwnam_r(*member, &account, account_buffer.data(), account_buffer.size(),
                     &found_account) != 0 ||
        found_account == nullptr || account.pw_uid != 0) {
      return false;
    }
  }
  return !first_group_of_another(gid, 0);
}

namespace {

// The entries of a POSIX access ACL as the kernel keeps it in "system.posix_acl_access": a
// little-endian version (2), then per entry a 16-bit tag, 16-bit permissions and 32-bit id.
constexpr uint16_t kAclUser = 0x02;
constexpr uint16_t kAclGroupObj = 0x04;
constexpr uint16_t kAclGroup = 0x08;
constexpr uint16_t kAclWrite = 0x02;
constexpr uint16_t kAclSearch = 0x01;

struct AclEntry {
  uint16_t tag;
  uint16_t permissions;
  uint32_t id;
};

uint32_t little_endian(const unsigned char* bytes, size_t size) {
  uint32_t value = 0;
  for (size_t i = size; i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

// The folder's access ACL; none when it has none beyond its mode.
struct Acl {
  bool readable = true;  // one that cannot be read counts as open to others
  std::vector<AclEntry> entries;
};
std::optional<Acl> access_acl(int folder) {
  unsigned char bytes[4096];
  ssize_t size = ::getxattr(path_through(folder).c_str(), "system.posix_acl_access", bytes,
                            sizeof bytes);
  if (size < 0 && (errno == ENODATA || errno == ENOTSUP)) return std::nullopt;
  Acl acl;
  if (size < 4 || (size - 4) % 8 != 0 || little_endian(bytes, 4) != 2) {
    acl.readable = false;
    return acl;
  }
  for (ssize_t at = 4; at < size; at += 8) {
    acl.entries.push_back({static_cast<uint16_t>(little_endian(bytes + at, 2)),
                           static_cast<uint16_t>(little_endian(bytes + at + 2, 2)),
                           little_endian(bytes + at + 4, 4)});
  }
  return acl;
}

bool ours(uid_t owner) {
  return owner == ::geteuid() || owner == 0;
}

// Whether an account other than the user and root may do to the folder what `others_bit`,
// `group_bit` and `acl_bit` (the same right in the mode's others and group bits and in an ACL
// entry) allow.
bool others_may(int folder, const struct stat& status, mode_t others_bit, mode_t group_bit,
                uint16_t acl_bit) {
  if (!ours(status.st_uid) || (status.st_mode & others_bit)) return true;
  // Without an ACL a group may act through the mode's group bits; with one, those bits are
  // its mask, through which every named entry and the owning group act.
  if (!(status.st_mode & group_bit)) return false;
  if (folder < 0) return true;
  std::optional<Acl> acl = access_acl(folder);
  auto others_in = [](gid_t gid) { return !private_group(gid) && !root_group_alone(gid); };
  if (!acl) return others_in(status.st_gid);
  if (!acl->readable) return true;
  for (const AclEntry& entry : acl->entries) {
    if (!(entry.permissions & acl_bit)) continue;
    if (entry.tag == kAclUser && !ours(entry.id)) return true;
    if (entry.tag == kAclGroupObj && others_in(status.st_gid)) return true;
    if (entry.tag == kAclGroup && others_in(entry.id)) return true;
  }
  return false;
}

}  // namespace

bool others_can_change(int folder, const struct stat& status) {
  return others_may(folder, status, S_IWOTH, S_IWGRP, kAclWrite);
}

namespace {

// The drive holding `fd` as the mount table gives it: its type and its super options.
struct Drive {
  std::string type;
  std::vector<std::string> options;
  bool has(const std::string& option) const {
    return std::find(options.begin(), options.end(), option) != options.end();
  }
};
std::optional<Drive> drive_of(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::nullopt;
  auto table = read_file_text("/proc/self/mountinfo");
  if (!table) return std::nullopt;
  // "id parent major:minor root mount-point options [tags] - type source super-options"
  const std::string device =
      std::to_string(major(status.st_dev)) + ":" + std::to_string(minor(status.st_dev));
  std::istringstream lines(*table);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string id, parent, numbers;
    if (!(words >> id >> parent >> numbers) || numbers != device) continue;
    auto dash = line.find(" - ");
    if (dash == std::string::npos) return std::nullopt;
    std::istringstream rest(line.substr(dash + 3));
    std::string source, options;
    Drive drive;
    if (!(rest >> drive.type >> source >> options)) return std::nullopt;
    std::istringstream each(options);
    for (std::string option; std::getline(each, option, ',');) drive.options.push_back(option);
    return drive;
  }
  return std::nullopt;
}

constexpr long kFuseMagic = 0x65735546;

bool on_fuse(int fd) {
  struct statfs drive {};
  return ::fstatfs(fd, &drive) == 0 && drive.f_type == kFuseMagic;
}

}  // namespace

bool on_private_mount(int fd) {
  if (!on_fuse(fd)) return false;
  auto drive = drive_of(fd);
  return drive && drive->type.rfind("fuse", 0) == 0 &&
         drive->has("user_id=" + std::to_string(::geteuid())) && !drive->has("allow_other");
}

bool owners_set_by_mount(int fd) {
  struct statfs found {};
  if (::fstatfs(fd, &found) != 0) return false;
  // FAT, exFAT, NTFS (the old driver and ntfs3), SMB (cifs, smb2).
  constexpr unsigned long kKernelDrives[] = {0x4d44, 0x2011bab0, 0x5346544e, 0x7366746e,
                                             0xff534d42, 0xfe534d42};
  for (unsigned long magic : kKernelDrives) {
    if (static_cast<unsigned long>(found.f_type) == magic) return true;
  }
  if (found.f_type != kFuseMagic) return false;
  // The FUSE drives of those: exFAT and NTFS are mounted as "fuseblk", FAT as "fuse.fusefat".
  auto drive = drive_of(fd);
  if (!drive) return false;
  for (const char* type : {"fuseblk", "fuse.fusefat", "fuse.exfat", "fuse.ntfs-3g", "fuse.ntfs"}) {
    if (drive->type == type) return true;
  }
  return false;
}

bool renames_folders(int fd) {
  // fusefat renames a folder's entry but loses what was in it.
  auto drive = on_fuse(fd) ? drive_of(fd) : std::nullopt;
  return !drive || drive->type != "fuse.fusefat";
}

bool users_own(int fd, const struct stat& status) {
  return status.st_uid == ::geteuid() ||
         (fd >= 0 && (on_private_mount(fd) || owners_set_by_mount(fd)));
}

bool users_own_folder(int folder, const struct stat& status) {
  return S_ISDIR(status.st_mode) && users_own(folder, status);
}

bool others_can_reach(int folder) {
  if (on_private_mount(folder)) return false;
  struct stat top {};
  if (::stat("/", &top) != 0) return true;
  UniqueFd at(::fcntl(folder, F_DUPFD_CLOEXEC, 3));
  for (int depth = 0; at && depth < 4096; ++depth) {
    struct stat status {};
    if (::fstat(at.get(), &status) != 0) return true;
    if (!others_may(at.get(), status, S_IXOTH, S_IXGRP, kAclSearch)) return false;
    if (identity_of(status) == identity_of(top)) return true;
    at = UniqueFd(::openat(at.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  return true;
}

bool changeable_by_others(int folder) {
  struct stat status {};
  return ::fstat(folder, &status) != 0 ||
         (others_can_change(folder, status) && others_can_reach(folder));
}

std::filesystem::path path_through(int fd, const std::string& name) {
  std::filesystem::path path = "/proc/self/fd/" + std::to_string(fd);
  return name.empty() ? path : path / name;
}

bool name_held_by_user(int folder_fd, const struct stat& folder, const struct stat& entry) {
  if (folder_fd >= 0 && on_private_mount(folder_fd)) return true;
  // Where every account has the same power over every file, a name another account could
  // redirect leads to nothing it could not change anyway; a link there still leads anywhere.
  if (folder_fd >= 0 && !S_ISLNK(entry.st_mode) && owners_set_by_mount(folder_fd)) return true;
  if (!ours(folder.st_uid)) return false;
  if (!others_can_change(folder_fd, folder)) return true;
  if (folder_fd >= 0 && !others_can_reach(folder_fd)) return true;
  return (folder.st_mode & S_ISVTX) != 0 && ours(entry.st_uid);
}

namespace {

// Empties the folder held open as `folder` (readable), leaving what another account can change.
bool empty_held_folder(int folder) {
  auto names = entry_names(folder);
  if (!names) return false;
  bool emptied = true;
  for (const std::string& name : *names) {
    auto status = entry_status(folder, name);
    if (!status) {
      emptied = false;
      continue;
    }
    emptied = remove_entry_tree(folder, name, identity_of(*status)) && emptied;
  }
  return emptied;
}

}  // namespace

UniqueFd left_by_dead_job(int folder, const std::string& name) {
  UniqueFd held(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!held) return held;
  struct stat status {};
  if (::fstat(held.get(), &status) != 0 ||
      !(S_ISREG(status.st_mode) || S_ISDIR(status.st_mode))) {
    errno = EPERM;
    return UniqueFd();
  }
  while (::flock(held.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    errno = EBUSY;
    return UniqueFd();
  }
  auto there = entry_status(folder, name);
  if (!there || identity_of(*there) != identity_of(status)) {
    errno = EBUSY;
    return UniqueFd();
  }
  return held;
}

bool remove_if_left_by_dead_job(int folder, const std::string& name) {
  UniqueFd held = left_by_dead_job(folder, name);
  if (!held) return errno == ENOENT;
  struct stat dead {};
  return ::fstat(held.get(), &dead) == 0 && remove_entry_tree(folder, name, identity_of(dead));
}

bool remove_entry_tree(int parent, const std::string& name, const FileIdentity& expected) {
  auto status = entry_status(parent, name);
  if (!status || identity_of(*status) != expected) return false;
  if (!S_ISDIR(status->st_mode)) return ::unlinkat(parent, name.c_str(), 0) == 0;
  UniqueFd folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat held {};
  if (!folder || ::fstat(folder.get(), &held) != 0 || identity_of(held) != expected ||
      changeable_by_others(folder.get()) || !empty_held_folder(folder.get())) {
    return false;
  }
  // The folder is removed by its name only while that name still leads to the folder emptied;
  // the removal itself refuses a folder with anything in it.
  status = entry_status(parent, name);
  return status && identity_of(*status) == expected &&
         ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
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
  UniqueFd folder(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat folder_status {};
  // Takes the names of `more` ahead of those still to walk; an absolute one starts at "/".
  auto take = [&](const fs::path& more) -> bool {
    std::vector<std::string> parts;
    for (const auto& part : more.relative_path()) parts.push_back(part.string());
    names.insert(names.begin(), parts.begin(), parts.end());
    if (more.is_absolute()) folder = UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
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
      if (links == FollowLinks::Never) return fail(system_error(names.empty() ? ELOOP : ENOTDIR));
      if (!name_held_by_user(folder.get(), folder_status, status))
        return fail(changeable_route_error());
      if (++followed > 40) return fail(system_error(ELOOP));
      std::string target(PATH_MAX, '\0');
      ssize_t length = ::readlinkat(folder.get(), name.c_str(), target.data(), target.size());
      if (length <= 0 || static_cast<size_t>(length) >= target.size())
        return fail(system_error(length < 0 ? errno : ENOENT));
      target.resize(static_cast<size_t>(length));
      if (!take(fs::path(target))) return fail(system_error(errno));
      continue;
    }
    if (names.empty()) return Walked{std::move(folder), std::move(name), status};
    if (!S_ISDIR(status.st_mode)) return fail(system_error(ENOTDIR));
    UniqueFd next(::openat(folder.get(), name.c_str(), kWalkFlags));
    if (!next || ::fstat(next.get(), &folder_status) != 0) return fail(system_error(errno));
    folder = std::move(next);
  }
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
  UniqueFd folder = open_folder_walked(path.parent_path(), FollowLinks::WhereHeld, error);
  if (!folder) return std::nullopt;
  return FoundEntry{std::move(folder), name.string()};
}

bool only_user_can_change(int folder) {
  struct stat status {};
  return ::fstat(folder, &status) == 0 && S_ISDIR(status.st_mode) && !changeable_by_others(folder);
}

}  // namespace tovu
