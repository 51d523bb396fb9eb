#include "library/trash.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "folders/work_dir.hpp"
#include "net/http_client.hpp"
#include "settings/settings_file.hpp"

namespace tovu::library {
namespace {

namespace fs = std::filesystem;

std::string not_moved(int error) {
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

// "name", then "name (2)", "name (3)"... with the extension kept at the end.
std::string candidate_name(const fs::path& name, int n) {
  if (n == 1) return name.string();
  return name.stem().string() + " (" + std::to_string(n) + ")" + name.extension().string();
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

std::optional<std::string> move_to_trash(const fs::path& path) {
  auto trash = trash_folder();
  if (!trash) return std::string(kNoTrashOnDrive);
  fs::path files = *trash / "files";
  fs::path info = *trash / "info";
  std::error_code ec;
  create_private_folders(files, ec);
  if (!ec) create_private_folders(info, ec);
  if (ec) return not_moved(ec.value());

  struct stat item {
  }, folder{};
  if (::lstat(path.c_str(), &item) != 0) return not_moved(errno);
  if (::stat(files.c_str(), &folder) != 0) return not_moved(errno);
  if (item.st_dev != folder.st_dev) return std::string(kNoTrashOnDrive);

  std::string record = "[Trash Info]\nPath=" + trash_path_text(path.string()) +
                       "\nDeletionDate=" + local_date_text() + "\n";
  fs::path name = path.filename();
  for (int n = 1; n < 100000; ++n) {
    std::string candidate = candidate_name(name, n);
    fs::path info_file = info / (candidate + ".trashinfo");
    fs::path target = files / candidate;
    // The info file is made first and exclusively: it reserves the name.
    int fd = ::open(info_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return not_moved(errno);
    }
    bool written = write_new_file(fd, record);
    int write_error = errno;
    ::close(fd);
    if (!written) {
      ::unlink(info_file.c_str());
      return not_moved(write_error);
    }
    struct stat taken {};
    if (::lstat(target.c_str(), &taken) == 0) {
      ::unlink(info_file.c_str());
      continue;
    }
    if (::rename(path.c_str(), target.c_str()) != 0) {
      int error = errno;
      ::unlink(info_file.c_str());
      if (error == EXDEV) return std::string(kNoTrashOnDrive);
      return not_moved(error);
    }
    return std::nullopt;
  }
  return not_moved(EEXIST);
}

}  // namespace tovu::library
