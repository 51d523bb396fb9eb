#include "library/trash.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "folders/work_dir.hpp"
#include "lib/files.hpp"
#include "naming/folder_name.hpp"
#include "net/http_client.hpp"
#include "settings/settings_file.hpp"

namespace tovu::library {

std::string not_moved(int error) {
  if (error == ESTALE) return "not moved (it was changed after Tovu looked at it)";
  return std::string("not moved (") + std::strerror(error) + ")";
}

namespace {

namespace fs = std::filesystem;


std::string local_date_text() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// Writes the whole text to a new file; false (the file removed) when it cannot.
bool write_new_file(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return ::fsync(fd) == 0;
}

// A Trash held open: its "files" and "info" folders, and the folder that Path= values are
// written relative to (none: they are absolute).
struct HeldTrash {
  UniqueFd files;
  UniqueFd info;
  std::optional<fs::path> top;
};

// "name" inside the folder held open, made (0700) when missing; only a folder that shows the
// user's own uid. The desktop's Trash looks at a drive's Trash folders only where they show the
// user as their owner: anything put in one that shows another owner (a FAT drive through FUSE,
// a drive mounted without uid=, a remote drive showing the remote owners) never appears in the
// Trash, can't be restored from it and is never emptied, so such a drive is one without a Trash.
// `refused` is set to why a folder missing could not be made where its drive is full or can only
// be read.
UniqueFd own_child(int folder, const char* name, int& refused) {
  const bool made = ::mkdirat(folder, name, 0700) == 0;
  if (!made && errno != EEXIST) {
    if (errno == EROFS || errno == ENOSPC || errno == EDQUOT) refused = errno;
    return UniqueFd();
  }
  std::error_code ec;
  UniqueFd child = open_child_folder(folder, name, ec);
  struct stat status {};
  if (child && ::fstat(child.get(), &status) == 0 && status.st_uid == ::geteuid() &&
      users_own_folder(child.get(), status))
    return child;
  // One made just now that shows another owner is taken away again (it is empty).
  if (made) ::unlinkat(folder, name, AT_REMOVEDIR);
  return UniqueFd();
}

// The Trash of the drive that `path` (absolute, without links) lies on, whose device is
// `device`, as desktops keep it at the drive's top folder: "$top/.Trash/$uid" where the drive
// has a shared ".Trash" (a folder, not a link, with the sticky bit), else "$top/.Trash-$uid",
// made when missing. None where it cannot be made (`refused` set when its drive is full or can
// only be read).
std::optional<HeldTrash> drive_trash(const fs::path& path, dev_t device, int& refused) {
  fs::path top = path.parent_path();
  for (fs::path up = top.parent_path(); up != top; top = up, up = top.parent_path()) {
    struct stat status {};
    if (::lstat(up.c_str(), &status) != 0 || status.st_dev != device) break;
  }
  std::error_code ec;
  UniqueFd held = open_folder_walked(top, FollowLinks::WhereHeld, ec);
  struct stat status {};
  if (!held || ::fstat(held.get(), &status) != 0 || status.st_dev != device) return std::nullopt;
  const std::string uid = std::to_string(::geteuid());
  UniqueFd trash;
  auto shared = entry_status(held.get(), ".Trash");
  if (shared && S_ISDIR(shared->st_mode) && (shared->st_mode & S_ISVTX)) {
    UniqueFd folder = open_child_folder(held.get(), ".Trash", ec);
    if (folder) trash = own_child(folder.get(), uid.c_str(), refused);
  }
  if (!trash) trash = own_child(held.get(), (".Trash-" + uid).c_str(), refused);
  if (!trash) return std::nullopt;
  HeldTrash found{own_child(trash.get(), "files", refused), own_child(trash.get(), "info", refused),
                  top};
  if (!found.files || !found.info) return std::nullopt;
  return found;
}

// The user's own Trash in the data folder, made when missing.
std::optional<HeldTrash> home_trash(int& error) {
  auto trash = trash_folder();
  if (!trash) return std::nullopt;
  std::error_code ec;
  create_private_folders(*trash / "files", ec);
  if (!ec) create_private_folders(*trash / "info", ec);
  // The Trash is the user's own; its folder is taken as its path leads.
  HeldTrash held;
  if (!ec) held.files = open_folder_nofollow(*trash / "files", ec, {*trash});
  if (held.files) held.info = open_folder_nofollow(*trash / "info", ec, {*trash});
  if (!held.info) {
    error = ec.value();
    return std::nullopt;
  }
  return held;
}

}  // namespace

std::optional<fs::path> trash_folder() {
  auto data = xdg_data_home();
  if (!data) return std::nullopt;
  return *data / "Trash";
}

std::string trash_path_text(const std::string& absolute_path) {
  std::string out;
  size_t begin = 0;
  for (size_t slash; (slash = absolute_path.find('/', begin)) != std::string::npos;
       begin = slash + 1) {
    out += percent_encode(std::string_view(absolute_path).substr(begin, slash - begin)) + "/";
  }
  return out + percent_encode(std::string_view(absolute_path).substr(begin));
}

std::optional<std::string> move_to_trash(const fs::path& path,
                                         const std::optional<FileIdentity>& expected,
                                         bool* stranded, const MovePauses* pauses) {
  if (stranded) *stranded = false;
  std::error_code ec;
  auto found = find_entry_nofollow(path, ec);
  if (!found) return not_moved(ec.value());
  auto item = entry_status(found->folder.get(), found->name, ec);
  if (!item) return not_moved(ec.value());
  if (expected && identity_of(*item) != *expected) return not_moved(ESTALE);
  // The user's Trash when it is on the same drive, else the drive's own.
  int home_error = 0;
  std::optional<HeldTrash> trash = home_trash(home_error);
  if (!trash) return home_error ? not_moved(home_error) : std::string(kNoTrashOnDrive);
  struct stat folder {};
  if (::fstat(trash->files.get(), &folder) != 0) return not_moved(errno);
  if (item->st_dev != folder.st_dev) {
    int refused = 0;
    trash = drive_trash(path, item->st_dev, refused);
    if (!trash) return refused ? not_moved(refused) : std::string(kNoTrashOnDrive);
  }
  const int files = trash->files.get();
  const int info = trash->info.get();
  const std::string listed =
      trash->top ? path.lexically_relative(*trash->top).string() : path.string();

  std::string record = "[Trash Info]\nPath=" + trash_path_text(listed) +
                       "\nDeletionDate=" + local_date_text() + "\n";
  // The record beside it takes the entry's name and ".trashinfo": a name that fills what the
  // drive allows enters the Trash cut to leave room for it.
  static constexpr std::string_view kInfoEnding = ".trashinfo";
  const size_t longest = std::min(longest_name_bytes(files), longest_name_bytes(info));
  const size_t allowed = longest > kInfoEnding.size() ? longest - kInfoEnding.size() : 0;
  for (int n = 1; n < 100000; ++n) {
    std::string candidate = numbered_name(path.filename(), n, allowed);
    std::string info_name = candidate + std::string(kInfoEnding);
    // The info file is made first and exclusively: it reserves the name.
    int fd = ::openat(info, info_name.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return not_moved(errno);
    }
    bool written = write_new_file(fd, record);
    int write_error = errno;
    ::close(fd);
    if (!written) {
      ::unlinkat(info, info_name.c_str(), 0);
      return not_moved(write_error);
    }
    // Only the file looked at above arrives; anything swapped in meanwhile goes back.
    bool not_put_back = false;
    int error = move_entry(found->folder.get(), found->name, files, candidate,
                           identity_of(*item), &not_put_back, pauses);
    if (error == 0) return std::nullopt;
    if (not_put_back) {
      // What arrived is in the Trash with the record of where it came from.
      if (stranded) *stranded = true;
      return "not moved (it was changed after Tovu looked at it, and what took its place is in "
             "the Trash as \"" + candidate + "\")";
    }
    ::unlinkat(info, info_name.c_str(), 0);
    if (error == EEXIST) continue;
    if (error == EXDEV) return std::string(kNoTrashOnDrive);
    return not_moved(error);
  }
  return not_moved(EEXIST);
}

}  // namespace tovu::library
