// A test drive that finds names as the kernel's exFAT driver does: a name reaches the entry whose
// name upper-cases alike, each character upper-cased alone by its simple mapping (so "ß" stays
// "ß" and "ÜBER STRASSE" is another name than "Über Straße"), and every spelling of one entry
// shows that entry's one inode number. It keeps its entries in a folder of an ordinary drive
// and refuses links, as exFAT does.
//
//   tovu_folding_drive <folder> <mount point> [FUSE options]
//
// Mounted with use_ino and nothing kept by the system between looks, so that every look asks
// the drive, as a case-folding drive answers it.
#define FUSE_USE_VERSION 26
#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

std::string backing_root;

// Each character upper-cased alone, as exFAT's up-case table does; beyond the first plane the
// table has nothing, and a byte that is no character is kept as it is.
std::string upper_cased(const std::string& name) {
  std::string out;
  const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
  const int32_t length = static_cast<int32_t>(name.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      out.append(name, start, i - start);
      continue;
    }
    if (c < 0x10000) c = u_toupper(c);
    char encoded[U8_MAX_LENGTH];
    int32_t size = 0;
    U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(encoded), size, c);
    out.append(encoded, size);
  }
  return out;
}

// The name in the backing folder `folder` that `name` reaches: itself, or the one listed name
// that upper-cases alike.
std::optional<std::string> found_in(const std::string& folder, const std::string& name) {
  struct stat st {};
  if (::lstat((folder + "/" + name).c_str(), &st) == 0) return name;
  DIR* listing = ::opendir(folder.c_str());
  if (!listing) return std::nullopt;
  const std::string wanted = upper_cased(name);
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string listed = entry->d_name;
    if (listed != "." && listed != ".." && upper_cased(listed) == wanted) {
      found = listed;
      break;
    }
  }
  ::closedir(listing);
  return found;
}

// The backing path of a path on the drive, every name found as the drive finds it; none when a
// name on the way reaches nothing.
std::optional<std::string> backing(const char* path) {
  std::string at = backing_root;
  const std::string text = path;
  size_t from = 0;
  while (from < text.size()) {
    size_t to = text.find('/', from);
    if (to == std::string::npos) to = text.size();
    const std::string name = text.substr(from, to - from);
    from = to + 1;
    if (name.empty()) continue;
    auto found = found_in(at, name);
    if (!found) return std::nullopt;
    at += "/" + *found;
  }
  return at;
}

// The backing folder a new entry of `path` goes in, and its name as given.
struct Place {
  std::string folder;
  std::string name;
};
std::optional<Place> place_of(const char* path) {
  const std::string text = path;
  const size_t slash = text.rfind('/');
  auto folder = backing(text.substr(0, slash == 0 ? 1 : slash).c_str());
  if (!folder) return std::nullopt;
  return Place{*folder, text.substr(slash + 1)};
}

int failed() { return -errno; }

int do_getattr(const char* path, struct stat* st) {
  auto at = backing(path);
  if (!at) return -ENOENT;
  return ::lstat(at->c_str(), st) == 0 ? 0 : failed();
}

int do_fgetattr(const char*, struct stat* st, fuse_file_info* fi) {
  return ::fstat(static_cast<int>(fi->fh), st) == 0 ? 0 : failed();
}

int do_access(const char* path, int mode) {
  auto at = backing(path);
  if (!at) return -ENOENT;
  return ::access(at->c_str(), mode) == 0 ? 0 : failed();
}

int do_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*) {
  auto at = backing(path);
  if (!at) return -ENOENT;
  DIR* listing = ::opendir(at->c_str());
  if (!listing) return failed();
  while (const dirent* entry = ::readdir(listing)) {
    struct stat st {};
    st.st_ino = entry->d_ino;
    st.st_mode = static_cast<mode_t>(entry->d_type) << 12;
    if (fill(buffer, entry->d_name, &st, 0)) break;
  }
  ::closedir(listing);
  return 0;
}

int do_mkdir(const char* path, mode_t mode) {
  auto place = place_of(path);
  if (!place) return -ENOENT;
  if (found_in(place->folder, place->name)) return -EEXIST;
  return ::mkdir((place->folder + "/" + place->name).c_str(), mode) == 0 ? 0 : failed();
}

int do_unlink(const char* path) {
  auto at = backing(path);
  if (!at) return -ENOENT;
  return ::unlink(at->c_str()) == 0 ? 0 : failed();
}

int do_rmdir(const char* path) {
  auto at = backing(path);
  if (!at) return -ENOENT;
  return ::rmdir(at->c_str()) == 0 ? 0 : failed();
}

int do_no_link(const char*, const char*) { return -EPERM; }

int do_mknod(const char*, mode_t, dev_t) { return -EPERM; }

// The entry takes the new name as given: in another case only, or over another entry that
// name reaches, which it replaces (as a rename does) before it takes the name's new spelling.
int do_rename(const char* from, const char* to) {
  auto source = backing(from);
  auto place = place_of(to);
  if (!source || !place) return -ENOENT;
  std::string moving = *source;
  if (auto there = found_in(place->folder, place->name); there && *there != place->name) {
    const std::string other = place->folder + "/" + *there;
    if (other != *source) {
      if (::rename(source->c_str(), other.c_str()) != 0) return failed();
      moving = other;
    }
  }
  return ::rename(moving.c_str(), (place->folder + "/" + place->name).c_str()) == 0 ? 0
                                                                                     : failed();
}

int do_chmod(const char* path, mode_t mode) {
  auto at = backing(path);
  if (!at) return -ENOENT;
  return ::chmod(at->c_str(), mode) == 0 ? 0 : failed();
}

// Every entry is the drive's one owner's.
int do_chown(const char* path, uid_t, gid_t) { return backing(path) ? 0 : -ENOENT; }

int do_truncate(const char* path, off_t size) {
  auto at = backing(path);
  if (!at) return -ENOENT;
  return ::truncate(at->c_str(), size) == 0 ? 0 : failed();
}

int do_ftruncate(const char*, off_t size, fuse_file_info* fi) {
  return ::ftruncate(static_cast<int>(fi->fh), size) == 0 ? 0 : failed();
}

int do_utimens(const char* path, const struct timespec times[2]) {
  auto at = backing(path);
  if (!at) return -ENOENT;
  return ::utimensat(AT_FDCWD, at->c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : failed();
}

int do_create(const char* path, mode_t mode, fuse_file_info* fi) {
  auto place = place_of(path);
  if (!place) return -ENOENT;
  auto there = found_in(place->folder, place->name);
  if (there && (fi->flags & O_EXCL)) return -EEXIST;
  const std::string at = place->folder + "/" + there.value_or(place->name);
  const int fd = ::open(at.c_str(), fi->flags | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) return failed();
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int do_open(const char* path, fuse_file_info* fi) {
  auto at = backing(path);
  if (!at) return -ENOENT;
  const int fd = ::open(at->c_str(), fi->flags | O_CLOEXEC);
  if (fd < 0) return failed();
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int do_read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  const ssize_t n = ::pread(static_cast<int>(fi->fh), buffer, size, offset);
  return n < 0 ? failed() : static_cast<int>(n);
}

int do_write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  const ssize_t n = ::pwrite(static_cast<int>(fi->fh), buffer, size, offset);
  return n < 0 ? failed() : static_cast<int>(n);
}

int do_statfs(const char*, struct statvfs* st) {
  return ::statvfs(backing_root.c_str(), st) == 0 ? 0 : failed();
}

int do_release(const char*, fuse_file_info* fi) {
  ::close(static_cast<int>(fi->fh));
  return 0;
}

int do_fsync(const char*, int data_only, fuse_file_info* fi) {
  const int fd = static_cast<int>(fi->fh);
  return (data_only ? ::fdatasync(fd) : ::fsync(fd)) == 0 ? 0 : failed();
}

int do_readlink(const char*, char*, size_t) { return -EINVAL; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <folder> <mount point> [FUSE options]\n", argv[0]);
    return 2;
  }
  char* real = ::realpath(argv[1], nullptr);
  if (!real) {
    std::perror(argv[1]);
    return 1;
  }
  backing_root = real;
  std::free(real);
  fuse_operations ops{};
  ops.getattr = do_getattr;
  ops.fgetattr = do_fgetattr;
  ops.access = do_access;
  ops.readlink = do_readlink;
  ops.readdir = do_readdir;
  ops.mknod = do_mknod;
  ops.mkdir = do_mkdir;
  ops.unlink = do_unlink;
  ops.rmdir = do_rmdir;
  ops.symlink = do_no_link;
  ops.link = do_no_link;
  ops.rename = do_rename;
  ops.chmod = do_chmod;
  ops.chown = do_chown;
  ops.truncate = do_truncate;
  ops.ftruncate = do_ftruncate;
  ops.utimens = do_utimens;
  ops.create = do_create;
  ops.open = do_open;
  ops.read = do_read;
  ops.write = do_write;
  ops.statfs = do_statfs;
  ops.release = do_release;
  ops.fsync = do_fsync;
  std::vector<char*> args = {argv[0], argv[2]};
  static char options[] =
      "-ouse_ino,readdir_ino,entry_timeout=0,negative_timeout=0,attr_timeout=0,"
      "fsname=tovu-folding,subtype=folding";
  args.push_back(options);
  for (int i = 3; i < argc; ++i) args.push_back(argv[i]);
  return fuse_main(static_cast<int>(args.size()), args.data(), &ops, nullptr);
}
