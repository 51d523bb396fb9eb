#include "library/trash.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "folders/work_dir.hpp"
#include "lib/files.hpp"
#include "net/http_client.hpp"
#include "settings/settings_file.hpp"

namespace tovu::library {
namespace {

namespace fs = std::filesystem;

std::string not_moved(int error) {
  if (error == ESTALE) return "not moved (it was changed after Tovu looked at it)";
  return std::string("not moved (") + std::strerror(error) + ")";
}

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
  auto trash = trash_folder();
  if (!trash) return std::string(kNoTrashOnDrive);
  std::error_code ec;
  create_private_folders(*trash / "files", ec);
  if (!ec) create_private_folders(*trash / "info", ec);
  if (ec) return not_moved(ec.value());
  // The Trash is the user's own; its folder is taken as its path leads.
  UniqueFd files = open_folder_nofollow(*trash / "files", ec, {*trash});
  UniqueFd info = files ? open_folder_nofollow(*trash / "info", ec, {*trash}) : UniqueFd();
  if (!info) return not_moved(ec.value());

  auto found = find_entry_nofollow(path, ec);
  if (!found) return not_moved(ec.value());
  auto item = entry_status(found->folder.get(), found->name, ec);
  if (!item) return not_moved(ec.value());
  if (expected && identity_of(*item) != *expected) return not_moved(ESTALE);
  struct stat folder {};
  if (::fstat(files.get(), &folder) != 0) return not_moved(errno);
  if (item->st_dev != folder.st_dev) return std::string(kNoTrashOnDrive);

  std::string record = "[Trash Info]\nPath=" + trash_path_text(path.string()) +
                       "\nDeletionDate=" + local_date_text() + "\n";
  for (int n = 1; n < 100000; ++n) {
    std::string candidate = numbered_name(path.filename(), n);
    std::string info_name = candidate + ".trashinfo";
    // The info file is made first and exclusively: it reserves the name.
    int fd = ::openat(info.get(), info_name.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return not_moved(errno);
    }
    bool written = write_new_file(fd, record);
    int write_error = errno;
    ::close(fd);
    if (!written) {
      ::unlinkat(info.get(), info_name.c_str(), 0);
      return not_moved(write_error);
    }
    // Only the file looked at above arrives; anything swapped in meanwhile goes back.
    bool not_put_back = false;
    int error = move_entry(found->folder.get(), found->name, files.get(), candidate,
                           identity_of(*item), &not_put_back, pauses);
    if (error == 0) return std::nullopt;
    if (not_put_back) {
      // What arrived is in the Trash with the record of where it came from.
      if (stranded) *stranded = true;
      return "not moved (it was changed after Tovu looked at it, and what took its place is in "
             "the Trash as \"" + candidate + "\")";
    }
    ::unlinkat(info.get(), info_name.c_str(), 0);
    if (error == EEXIST) continue;
    if (error == EXDEV) return std::string(kNoTrashOnDrive);
    return not_moved(error);
  }
  return not_moved(EEXIST);
}

}  // namespace tovu::library
