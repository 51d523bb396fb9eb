#include "lib/files.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pthread.h>
#include <pwd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "lib/text.hpp"


namespace tovu {
namespace fs = std::filesystem;

namespace {

std::string system_text(int error_number) {
  return std::system_category().message(error_number);
}

// Creates the temporary file for the target, at how.temp (replacing what is there) or at a
// fresh name beside the target, and sets `temp` to it. The descriptor, or -1 with errno set.
int create_temporary(const fs::path& target, const AtomicWrite& how, fs::path& temp) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
  if (!how.temp.empty()) {
    temp = how.temp;
    ::unlink(temp.c_str());  // a leftover of an earlier attempt
    return ::open(temp.c_str(), kFlags, how.mode);
  }
  static std::atomic<unsigned> made{0};
  const std::string stem = target.filename().string() + ".part-" + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = target.parent_path() / (stem + std::to_string(++made));
    int fd = ::open(temp.c_str(), kFlags, how.mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Gives the open temporary file the permissions the target keeps, writes the bytes, flushes
// them to disk and closes it; removes it on failure.
std::optional<std::string> fill_temporary(int fd, const fs::path& temp, const fs::path& target,
                                          std::string_view bytes, const AtomicWrite& how) {
  int error = 0;
  std::optional<mode_t> kept = how.keep_mode ? mode_kept_by(target) : std::nullopt;
  if (kept && ::fchmod(fd, *kept) != 0) error = errno;
  if (error == 0) error = write_all(fd, bytes);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0) return std::nullopt;
  ::unlink(temp.c_str());
  return system_text(error);
}

}  // namespace

std::optional<mode_t> mode_kept_by(const fs::path& target) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
    return std::nullopt;
  return st.st_mode & 07777;
}

int write_all(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

bool is_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

namespace {

// The user's login, as the desktop names their folder of drives (/media/<login>/,
// /run/media/<login>/); empty when it can't be read.
std::string login_name() {
  std::vector<char> buffer(4096);
  passwd entry {};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    return {};
  return found->pw_name;
}

}  // namespace

namespace {

// As unplugged_drive, following at most `links` links on the way.
std::optional<fs::path> unplugged_drive_through(const fs::path& made, int links) {
  const fs::path normal = made.lexically_normal();
  fs::path below;  // the first missing folder on the way to `made`
  for (fs::path place = normal; place.has_relative_path();
       below = place, place = place.parent_path()) {
    struct stat here {};
    if (::lstat(place.c_str(), &here) != 0) continue;
    // A link on the way (~/Videos to a folder on another disk) leads to the drive: it is
    // followed even where what it names is gone.
    if (S_ISLNK(here.st_mode) && links > 0) {
      std::error_code ec;
      const fs::path target = fs::read_symlink(place, ec);
      if (ec) return std::nullopt;
      fs::path there = place.parent_path() / target;
      if (place != normal) there /= normal.lexically_relative(place);
      return unplugged_drive_through(there, links - 1);
    }
    if (!S_ISDIR(here.st_mode)) return std::nullopt;
    const fs::path parent = place.parent_path();
    const std::string name = place.filename().string();
    const bool users_drives = parent.filename() == "media" && name == login_name();
    if (!below.empty() && (users_drives || name == "mnt" || name == "media")) return below;
    const bool mount_place = parent.filename() == "mnt" || parent.filename() == "media" ||
                             parent.parent_path().filename() == "media";
    struct stat there {};
    // A folder on the same drive as the folder above it has nothing mounted on it.
    if (mount_place && !users_drives && ::lstat(parent.c_str(), &there) == 0 &&
        here.st_dev == there.st_dev)
      return place;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// The desktop removes a drive's folder when it lets the drive go, so the drive is the first
// folder missing below the user's folder of drives, "media" or "mnt"; kept, it is the nearest
// folder, on the same drive as the one above.
std::optional<fs::path> unplugged_drive(const fs::path& made) {
  return unplugged_drive_through(made, 40);
}

namespace {

// What follows "Tovu couldn't make “…”: " in the sentence; none for any other cause.
std::optional<std::string> drive_refused_cause(const fs::path& made, int error) {
  if (error == ENOSPC || error == EDQUOT)
    return "the drive it is saved on is full. Make room there and try again.";
  if (error == EROFS) return "the drive it is saved on can only be read.";
  if (error == ENOTCONN || error == ENODEV || error == EIO || error == ENXIO)
    return "the drive it is saved on went away. Plug it in again and try again.";
  if (error == EACCES || error == ENOENT || error == EPERM) {
    if (auto drive = unplugged_drive(made))
      return "the drive \u201C" + drive->filename().string() +
             "\u201D it is saved on is not plugged in. Plug it in and try again.";
  }
  return std::nullopt;
}

}  // namespace

// Full, can only be read, went away while it was written, or not plugged in (nothing mounted
// where the desktop or an fstab line mounts it).
std::optional<std::string> drive_refused_text(const fs::path& made, int error) {
  auto cause = drive_refused_cause(made, error);
  if (!cause) return std::nullopt;
  return "Tovu couldn't make \u201C" + made.filename().string() + "\u201D: " + *cause;
}

namespace {

// Tovu's own reasons a file is not opened, beside the system's.
class FilesCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "tovu.files"; }
  std::string message(int code) const override {
    return code == 2 ? "Another account can change a folder on the way" : "Not a regular file";
  }
};

const FilesCategory& files_category() {
  static const FilesCategory category;
  return category;
}

}  // namespace

std::error_code not_regular_file_error() {
  return std::error_code(1, files_category());
}

std::error_code changeable_route_error() {
  return std::error_code(2, files_category());
}

std::optional<OpenedFile> open_regular_file(const fs::path& path, std::error_code& error) {
  error.clear();
  // Without O_NONBLOCK, opening a FIFO would wait for a writer that may never come.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) {
    error = std::error_code(errno, std::system_category());
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    error = std::error_code(errno, std::system_category());
  } else if (S_ISDIR(st.st_mode)) {
    error = std::make_error_code(std::errc::is_a_directory);
  } else if (!S_ISREG(st.st_mode)) {
    error = not_regular_file_error();
  }
  if (error) return std::nullopt;
  return OpenedFile{std::move(fd), static_cast<uint64_t>(st.st_size)};
}

std::optional<std::string> read_file_text(const fs::path& path, uint64_t limit) {
  std::error_code ignored;
  return read_file_text(path, ignored, limit);
}

std::optional<std::string> read_file_text(const fs::path& path, std::error_code& error,
                                          uint64_t limit) {
  auto file = open_regular_file(path, error);
  if (!file) return std::nullopt;
  auto fail = [&](std::error_code why) -> std::optional<std::string> {
    error = why;
    return std::nullopt;
  };
  if (file->size > limit) return fail(std::make_error_code(std::errc::file_too_large));
  std::string content;
  content.reserve(static_cast<size_t>(file->size));
  // The stated size is only a hint (files under /proc state none, a file may grow meanwhile):
  // the limit holds for what is actually read.
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(file->fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::error_code(errno, std::system_category()));
    if (n == 0) break;
    if (content.size() + static_cast<size_t>(n) > limit) {
      return fail(std::make_error_code(std::errc::file_too_large));
    }
    content.append(buffer, static_cast<size_t>(n));
  }
  return content;
}

std::optional<std::string> write_temporary_file(const fs::path& target, std::string_view bytes,
                                                const AtomicWrite& how) {
  if (how.temp.empty()) return system_text(EINVAL);
  fs::path temp;
  int fd = create_temporary(target, how, temp);
  if (fd < 0) return system_text(errno);
  return fill_temporary(fd, temp, target, bytes, how);
}

void sync_folder(const fs::path& folder) {
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

std::optional<std::string> rename_over(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return system_text(errno);
  // Make the rename itself durable; a folder that cannot be synced changes nothing above.
  sync_folder(to.parent_path());
  return std::nullopt;
}

std::optional<std::string> write_file_atomically(const fs::path& target, std::string_view bytes,
                                                 const AtomicWrite& how) {
  fs::path temp;
  int fd = create_temporary(target, how, temp);
  if (fd < 0) return system_text(errno);
  if (auto failure = fill_temporary(fd, temp, target, bytes, how)) return failure;
  if (auto failure = rename_over(temp, target)) {
    ::unlink(temp.c_str());
    return failure;
  }
  return std::nullopt;
}

namespace {

// The threads waiting for a lock, which FileLock::stop_waiting wakes with kWakeSignal: its
// handler does nothing, and is installed without restarting, so the wait returns EINTR.
std::atomic<bool> waits_stopped{false};
std::mutex waiters_mutex;
std::vector<pthread_t> waiters;
const int kWakeSignal = SIGRTMIN + 5;

void wake(int) {}

// Counts the calling thread among the waiters while it lives.
class Waiting {
 public:
  Waiting() {
    static std::once_flag handler;
    std::call_once(handler, [] {
      struct sigaction action {};
      action.sa_handler = wake;
      sigemptyset(&action.sa_mask);
      ::sigaction(kWakeSignal, &action, nullptr);
    });
    std::lock_guard lock(waiters_mutex);
    waiters.push_back(::pthread_self());
  }
  ~Waiting() {
    std::lock_guard lock(waiters_mutex);
    waiters.erase(std::find(waiters.begin(), waiters.end(), ::pthread_self()));
  }
};

int lock_file(const fs::path& path, int how, std::string& error) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = system_text(errno);
    return -1;
  }
  std::optional<Waiting> waiting;
  if (!(how & LOCK_NB)) waiting.emplace();
  if (waiting && waits_stopped.load()) {
    error = kClosingText;
    ::close(fd);
    return -1;
  }
  while (::flock(fd, how) != 0) {
    if (errno == EINTR && !(waiting && waits_stopped.load())) continue;
    error = errno == EINTR         ? std::string(kClosingText)
            : errno == EWOULDBLOCK ? std::string()
                                   : system_text(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

void FileLock::stop_waiting() {
  waits_stopped.store(true);
  // A waiter woken just before it went into its wait would wait on: each is woken until it has
  // given up, for a while at most.
  for (int round = 0; round < 200; ++round) {
    {
      std::lock_guard lock(waiters_mutex);
      if (waiters.empty()) return;
      for (pthread_t waiter : waiters) ::pthread_kill(waiter, kWakeSignal);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::optional<FileLock> FileLock::acquire(const fs::path& path, std::string& error) {
  int fd = lock_file(path, LOCK_EX, error);
  if (fd < 0) return std::nullopt;
  return FileLock(fd);
}

std::optional<FileLock> FileLock::try_acquire(const fs::path& path, std::string& error) {
  error.clear();
  int fd = lock_file(path, LOCK_EX | LOCK_NB, error);
  if (fd < 0) return std::nullopt;
  return FileLock(fd);
}

std::optional<FileLock> FileLock::acquire_shared(const fs::path& path, std::string& error) {
  int fd = lock_file(path, LOCK_SH, error);
  if (fd < 0) return std::nullopt;
  return FileLock(fd);
}

bool FileLock::still_at(const fs::path& path) const {
  struct stat held {}, there {};
  return ::fstat(fd_, &held) == 0 && ::stat(path.c_str(), &there) == 0 &&
         held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}

fs::path lock_path_for(const fs::path& file) {
  fs::path lock = file;
  lock += ".lock";
  return lock;
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

namespace {

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The process id in the name of a temporary file, or 0: "<target>.part-<pid>-<n>" as
// create_temporary makes them, or "<target>.editing-<pid>" as the clips files are written.
pid_t temporary_owner(std::string_view name) {
  std::string_view pid;
  if (auto at = name.rfind(".part-"); at != std::string_view::npos && at > 0) {
    std::string_view rest = name.substr(at + 6);
    auto dash = rest.find('-');
    if (dash == std::string_view::npos || !all_digits(rest.substr(dash + 1))) return 0;
    pid = rest.substr(0, dash);
  } else if (at = name.rfind(".editing-"); at != std::string_view::npos && at > 0) {
    pid = name.substr(at + 9);
  }
  if (!all_digits(pid) || pid.size() > 9) return 0;
  return static_cast<pid_t>(std::stol(std::string(pid)));
}

}  // namespace

void remove_stale_temporary_files(const fs::path& folder, std::string_view prefix) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    pid_t owner = temporary_owner(name);
    if (owner <= 0 || owner == ::getpid()) continue;
    // A process that still runs may be writing it; EPERM means it runs as another user.
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    if (it->is_regular_file(ec) && !ec) ::unlink(it->path().c_str());
    ec.clear();
  }
}

namespace {

// 0, or the errno of the failure; EEXIST when the name is taken.
int move_unless_taken(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a hard link fails as well when the name is taken.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  if (::unlink(from.c_str()) != 0) {
    int error = errno;
    ::unlink(to.c_str());
    return error;
  }
  return 0;
}

}  // namespace

std::optional<std::string> move_without_replacing(const fs::path& from, const fs::path& to) {
  int error = move_unless_taken(from, to);
  if (error != 0) return system_text(error);
  return std::nullopt;
}

std::string numbered_name(const fs::path& name, int n, size_t max_bytes) {
  if (n == 1 && name.native().size() <= max_bytes) return name.string();
  const std::string number = n == 1 ? "" : " (" + std::to_string(n) + ")";
  const std::string ending = number + name.extension().string();
  const std::string stem = name.stem().string();
  const size_t room = max_bytes > ending.size() ? max_bytes - ending.size() : 0;
  return utf8_prefix(utf8_prefix(stem, room) + ending, max_bytes);
}

MovedFile move_to_free_name(const fs::path& from, const fs::path& folder) {
  for (int n = 1;; ++n) {
    fs::path target = folder / numbered_name(from.filename(), n);
    int error = move_unless_taken(from, target);
    if (error == 0) return MovedFile{target, std::nullopt};
    if (error != EEXIST || n >= 100000) return MovedFile{from, system_text(error)};
  }
}

}  // namespace tovu
