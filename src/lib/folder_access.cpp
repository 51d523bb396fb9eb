#include "lib/folder_access.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/drive_of.hpp"
#include "lib/folder_entries.hpp"
#include "lib/unique_fd.hpp"

namespace tovu {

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

bool only_user_can_change(int folder) {
  struct stat status {};
  return ::fstat(folder, &status) == 0 && S_ISDIR(status.st_mode) && !changeable_by_others(folder);
}

}  // namespace tovu
