#include "lib/drive_of.hpp"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "lib/files.hpp"

namespace tovu {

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

}  // namespace tovu
