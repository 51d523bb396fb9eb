#pragma once
// A file system without the no-replace rename, mounted through FUSE for one test, as a user's
// exFAT or FAT stick or a bindfs folder is: exFAT (exfat-fuse on a loop device) and FAT
// (fusefat on an image) have no hard links either and show every entry with one owner and
// mode; bindfs shows the owners and modes of the folder it mirrors (or those it is told to) and
// links files, not folders. Each needs root and its Debian package (exfat-fuse with exfatprogs,
// fusefat with dosfstools, or bindfs); without them the test is skipped with a note.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lib/child_process.hpp"
#include "support/processes.hpp"
#include "support/temp_env.hpp"

namespace tovu::testing {

// The system's tool of that name, looked for in PATH and then in the system's own folders,
// where the narrow PATH a test sets does not reach; the bare name when it is nowhere.
inline std::string system_tool(const std::string& name) {
  if (auto found = find_in_path(name)) return found->string();
  for (const char* folder : {"/usr/local/sbin", "/usr/sbin", "/sbin"}) {
    const fs::path tool = fs::path(folder) / name;
    if (::access(tool.c_str(), X_OK) == 0) return tool.string();
  }
  return name;
}

// A 32 MiB exFAT image beside `at` (made too) on a loop device: the device's path, or empty with
// `why` when it cannot be made here.
inline std::string exfat_device(const fs::path& at, std::string& why) {
  const fs::path image = fs::path(at.string() + ".img");
  fs::create_directories(at);
  { std::ofstream(image, std::ios::binary).close(); }
  fs::resize_file(image, 32 << 20);
  if (run_process({system_tool("mkfs.exfat"), image.string()}).status != 0) {
    why = "mkfs.exfat (exfatprogs) is missing";
    return "";
  }
  RunResult loop = run_process({system_tool("losetup"), "-f", "--show", image.string()});
  if (loop.status != 0) {
    why = "no loop device: " + loop.err;
    return "";
  }
  return loop.out.substr(0, loop.out.find('\n'));
}

// The ordinary account a test runs again as, its stick mounted as a desktop mounts one for its
// user: exFAT by root for that account (exfat-fuse's `uid=`, as udisks does; exfat-fuse cannot be
// mounted by an ordinary account through fuse 2's fusermount), FAT by the account itself through
// fusermount. "nobody", which every Debian system has.
inline constexpr uid_t kOrdinaryUser = 65534;
inline constexpr gid_t kOrdinaryGroup = 65534;
// In the environment of the test run again as that account: "<kind>:<drive>:<folder>", the
// exFAT stick's mount point or the FAT image made ready for it, and a folder of that account's
// where the test notes a mount point of its own.
inline constexpr const char* kAsOrdinaryUser = "TOVU_TEST_AS_ORDINARY_USER";

class FuseMount {
 public:
  // As the ordinary account (run_as_ordinary_user), the stick made ready for it: the exFAT one
  // root mounted for it, whose mount point becomes `at`, or the FAT image, mounted at `at`
  // (made too) through fusermount.
  static std::unique_ptr<FuseMount> by_ordinary_user(fs::path& at, std::string& why) {
    const char* given = std::getenv(kAsOrdinaryUser);
    if (!given || ::geteuid() == 0) return fail(why, "not run as the ordinary account");
    const std::string text = given;
    const size_t first = text.find(':'), last = text.rfind(':');
    const std::string kind = text.substr(0, first);
    const std::string drive = text.substr(first + 1, last - first - 1);
    if (kind == "exfat") {
      at = drive;
      auto mount = std::unique_ptr<FuseMount>(new FuseMount(at, ""));
      mount->mounted_ = false;  // root's to let go
      return mount;
    }
    fs::create_directories(at);
    RunResult mounted = run_process({system_tool("fusefat"), "-o", "rw+", drive, at.string()});
    if (mounted.status != 0)
      return fail(why, "fusefat cannot be mounted by an ordinary account: " + mounted.err);
    std::ofstream(fs::path(text.substr(last + 1)) / "mounted") << at.string();
    auto mount = std::unique_ptr<FuseMount>(new FuseMount(at, ""));
    mount->by_user_ = true;
    return mount;
  }

  // exFAT in a 32 MiB image beside `at`, its entries shown with the umask `umask` ("022",
  // "000"), all of them the user's (or `owner`'s), with `more` mount options (",allow_other").
  // None, with `why`, when it cannot be mounted here.
  static std::unique_ptr<FuseMount> exfat(const fs::path& at, const std::string& umask,
                                          std::string& why, const std::string& more = "",
                                          uid_t owner = ::geteuid()) {
    if (::geteuid() != 0) return fail(why, "needs root to mount a file system");
    std::string device = exfat_device(at, why);
    if (device.empty()) return nullptr;
    auto mount = std::unique_ptr<FuseMount>(new FuseMount(at, device));
    RunResult mounted = run_process({system_tool("mount.exfat-fuse"), "-o",
                                     "uid=" + std::to_string(owner) + ",gid=" +
                                         std::to_string(owner == ::geteuid() ? ::getegid() : owner) + ",umask=" + umask + more,
                                     device, at.string()});
    if (mounted.status != 0) {
      mount->mounted_ = false;
      return fail(why, "exfat-fuse is missing or cannot mount: " + mounted.err);
    }
    return mount;
  }

  // FAT in a 32 MiB image beside `at`, through fusefat, mounted by the user for themselves alone
  // (every entry shown as root's, the folders 0700).
  static std::unique_ptr<FuseMount> fat(const fs::path& at, std::string& why) {
    if (::geteuid() != 0) return fail(why, "needs root to mount a file system");
    const fs::path image = fs::path(at.string() + ".img");
    fs::create_directories(at);
    { std::ofstream(image, std::ios::binary).close(); }
    fs::resize_file(image, 32 << 20);
    if (run_process({system_tool("mkfs.vfat"), image.string()}).status != 0)
      return fail(why, "mkfs.vfat (dosfstools) is missing");
    RunResult mounted =
        run_process({system_tool("fusefat"), "-o", "rw+", image.string(), at.string()});
    if (mounted.status != 0) return fail(why, "fusefat is missing or cannot mount: " + mounted.err);
    return std::unique_ptr<FuseMount>(new FuseMount(at, ""));
  }

  // `from` shown at `at` through bindfs, modes and owners as they are in `from` unless
  // `options` (bindfs's own: "-p", "0777", "-o", "allow_other") say otherwise.
  static std::unique_ptr<FuseMount> bindfs(const fs::path& from, const fs::path& at,
                                           std::string& why,
                                           const std::vector<std::string>& options = {}) {
    if (::geteuid() != 0) return fail(why, "needs root to mount a file system");
    fs::create_directories(from);
    fs::create_directories(at);
    std::vector<std::string> line = {system_tool("bindfs")};
    line.insert(line.end(), options.begin(), options.end());
    line.push_back(from.string());
    line.push_back(at.string());
    RunResult mounted = run_process(line);
    if (mounted.status != 0) return fail(why, "bindfs is missing or cannot mount: " + mounted.err);
    return std::unique_ptr<FuseMount>(new FuseMount(at, ""));
  }

  // `from` shown at `at` through bindfs for this user alone (no allow_other), every entry shown
  // as another account's (uid 4242) and open to all, as a remote drive the user mounted shows
  // the remote side's owners: no other account can get in, whatever it shows.
  static std::unique_ptr<FuseMount> bindfs_for_user_alone(const fs::path& from, const fs::path& at,
                                                          std::string& why) {
    return bindfs(from, at, why, {"--no-allow-other", "-u", "4242", "-p", "0777"});
  }

#ifdef TOVU_FOLDING_DRIVE
  // `from` shown at `at` as the kernel's exFAT shows a stick: a name reaches the entry whose name
  // upper-cases alike, character by character ("ß" stays "ß"), every spelling of it with the
  // entry's one inode number, and no links (tests/support/folding_drive.cpp).
  static std::unique_ptr<FuseMount> folding(const fs::path& from, const fs::path& at,
                                            std::string& why) {
    if (::geteuid() != 0) return fail(why, "needs root to mount a file system");
    fs::create_directories(from);
    fs::create_directories(at);
    RunResult mounted = run_process({TOVU_FOLDING_DRIVE, from.string(), at.string()});
    if (mounted.status != 0) return fail(why, "the folding drive cannot mount: " + mounted.err);
    return std::unique_ptr<FuseMount>(new FuseMount(at, ""));
  }
#endif

  ~FuseMount() {
    if (mounted_ && by_user_) run_process({system_tool("fusermount"), "-u", "-z", at_.string()});
    else if (mounted_) run_process({system_tool("umount"), "-l", at_.string()});
    if (!device_.empty()) run_process({system_tool("losetup"), "-d", device_});
  }
  FuseMount(const FuseMount&) = delete;
  FuseMount& operator=(const FuseMount&) = delete;

 private:
  FuseMount(fs::path at, std::string device) : at_(std::move(at)), device_(std::move(device)) {}
  static std::unique_ptr<FuseMount> fail(std::string& why, const std::string& reason) {
    why = reason;
    return nullptr;
  }
  fs::path at_;
  std::string device_;
  bool mounted_ = true;
  bool by_user_ = false;
};

// Runs the current test again as the ordinary account, with an exFAT stick ("exfat", root's
// mount of a loop device, shown as that account's) or a FAT one ("fat", an image of that
// account's) made ready for FuseMount::by_ordinary_user, and lets the drive go afterwards. It
// runs with a mount table of its own, in which FUSE's device is open to that account (as
// Debian's udev rule leaves it) whatever this machine's /dev/fuse allows. None with `why` where
// it cannot be run here; else what the run printed, and whether it passed or skipped.
struct OrdinaryRun {
  bool passed = false;
  bool skipped = false;
  std::string output;
};
inline std::optional<OrdinaryRun> run_as_ordinary_user(const std::string& kind, std::string& why) {
  if (::geteuid() != 0) {
    why = "needs root, to make a drive ready for an ordinary account";
    return std::nullopt;
  }
  std::string folder = (fs::temp_directory_path() / "tovu-ordinary-XXXXXX").string();
  if (!::mkdtemp(folder.data())) {
    why = "no folder for the drive";
    return std::nullopt;
  }
  const fs::path stick = fs::path(folder) / "stick";
  struct Cleanup {
    fs::path folder, stick;
    std::string device;
    ~Cleanup() {
      std::ifstream noted(folder / "mounted");
      std::string at;
      if (std::getline(noted, at) && !at.empty()) run_process({system_tool("umount"), "-l", at});
      if (!device.empty()) {
        run_process({system_tool("umount"), "-l", stick.string()});
        run_process({system_tool("losetup"), "-d", device});
      }
      std::error_code ec;
      fs::remove_all(folder, ec);
    }
  } cleanup{folder, stick, ""};
  std::string drive;
  if (kind == "exfat") {
    cleanup.device = exfat_device(stick, why);
    if (cleanup.device.empty()) return std::nullopt;
    RunResult mounted = run_process(
        {system_tool("mount.exfat-fuse"), "-o",
         "uid=" + std::to_string(kOrdinaryUser) + ",gid=" + std::to_string(kOrdinaryGroup) +
             ",umask=022",
         cleanup.device, stick.string()});
    if (mounted.status != 0) {
      why = "exfat-fuse is missing or cannot mount: " + mounted.err;
      run_process({system_tool("losetup"), "-d", cleanup.device});
      cleanup.device.clear();
      return std::nullopt;
    }
    drive = stick.string();
  } else {
    const fs::path image = fs::path(folder) / "stick.img";
    { std::ofstream(image, std::ios::binary).close(); }
    fs::resize_file(image, 32 << 20);
    if (run_process({system_tool("mkfs.vfat"), image.string()}).status != 0) {
      why = "mkfs.vfat (dosfstools) is missing";
      return std::nullopt;
    }
    drive = image.string();
  }
  const fs::path device = fs::path(folder) / "fuse";
  if (::mknod(device.c_str(), S_IFCHR | 0600, makedev(10, 229)) != 0 ||
      ::chown(device.c_str(), kOrdinaryUser, kOrdinaryGroup) != 0 ||
      (kind == "fat" && ::chown(drive.c_str(), kOrdinaryUser, kOrdinaryGroup) != 0) ||
      ::chown(folder.c_str(), kOrdinaryUser, kOrdinaryGroup) != 0) {
    why = "the drive cannot be given to the ordinary account";
    return std::nullopt;
  }
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter =
      std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  RunResult run = run_process(
      {system_tool("unshare"), "--mount", "--propagation", "private", "--", "sh", "-c",
       "mount --bind \"$0\" /dev/fuse && exec \"$@\"", device.string(), "env",
       std::string(kAsOrdinaryUser) + "=" + kind + ":" + drive + ":" + folder, "TMPDIR=/tmp",
       system_tool("setpriv"), "--reuid=" + std::to_string(kOrdinaryUser),
       "--regid=" + std::to_string(kOrdinaryGroup), "--clear-groups", "--",
       fs::read_symlink("/proc/self/exe").string(), filter});
  OrdinaryRun result;
  result.output = run.out + run.err;
  result.skipped = run.status == 0 && run.out.find("[  SKIPPED ] 1 test") != std::string::npos;
  result.passed = run.status == 0 && !result.skipped &&
                  run.out.find("[  PASSED  ] 1 test") != std::string::npos;
  return result;
}

// A drive that stops answering (a network share asleep, a stuck disk, a card pulled half-way)
// until it is resumed, its driver kept in the foreground so that the test can stop it: `from`
// shown at `at` through bindfs, or an exFAT stick in an image beside `at`, through exfat-fuse
// on a loop device. Every look at it meanwhile waits; exfat-fuse also answers no close of a file
// on it, so a process with a file open there cannot end until it answers again. Needs root and
// bindfs, or exfat-fuse with exfatprogs.
class StoppableDrive {
 public:
  // `uncached`: the system keeps nothing it was told about the drive's entries, so every look
  // asks the driver, as on a drive not looked at for a while.
  static std::unique_ptr<StoppableDrive> mount(const fs::path& from, const fs::path& at,
                                               std::string& why, bool uncached = false) {
    if (::geteuid() != 0) return fail(why, "needs root to mount a file system");
    fs::create_directories(from);
    fs::create_directories(at);
    std::vector<std::string> line = {system_tool("bindfs"), "-f", from.string(), at.string()};
    if (uncached) line.insert(line.begin() + 2, {"-o", kUncached});
    return start(at, "", std::move(line), why);
  }
  static std::unique_ptr<StoppableDrive> exfat(const fs::path& at, std::string& why,
                                               bool uncached = false) {
    if (::geteuid() != 0) return fail(why, "needs root to mount a file system");
    std::string device = exfat_device(at, why);
    if (device.empty()) return nullptr;
    // -d keeps it in the foreground (and says what it does, which goes nowhere).
    std::vector<std::string> line = {system_tool("mount.exfat-fuse"), "-d", device, at.string()};
    if (uncached) line.insert(line.begin() + 2, {"-o", kUncached});
    auto drive = start(at, device, std::move(line), why);
    if (!drive) run_process({system_tool("losetup"), "-d", device});
    // exfat-fuse keeps what it answered for FUSE's default second whatever it is told: an
    // uncached one stops only once that has passed, so that every look then asks it.
    if (drive && uncached) drive->kept_for_ = std::chrono::milliseconds(1200);
    return drive;
  }
  // Either kind of drive, by name: "bindfs" (a folder beside `at`) or "exfat".
  static std::unique_ptr<StoppableDrive> of_kind(const std::string& kind, const fs::path& at,
                                                 std::string& why, bool uncached = false) {
    return kind == "exfat" ? exfat(at, why, uncached)
                           : mount(fs::path(at.string() + ".disk"), at, why, uncached);
  }
  void stop() {
    std::this_thread::sleep_for(kept_for_);
    ::kill(driver_->pid(), SIGSTOP);
  }
  void resume() {
    if (!pulled_out_) ::kill(driver_->pid(), SIGCONT);
  }
  // The stick pulled out: its driver ends, and every look at the drive then fails.
  void pull_out() {
    resume();
    driver_->kill_group();
    driver_->wait();
    pulled_out_ = true;
  }
  ~StoppableDrive() {
    resume();
    run_process({system_tool("umount"), "-l", at_.string()});
    if (!pulled_out_) driver_->kill_group();
    if (!device_.empty()) run_process({system_tool("losetup"), "-d", device_});
  }

 private:
  static constexpr const char* kUncached = "attr_timeout=0,entry_timeout=0,negative_timeout=0";
  StoppableDrive(fs::path at, std::string device, ChildProcess driver)
      : at_(std::move(at)), device_(std::move(device)), driver_(std::move(driver)) {}
  static std::unique_ptr<StoppableDrive> start(const fs::path& at, const std::string& device,
                                               std::vector<std::string> line, std::string& why) {
    ChildSpec spec;
    spec.argv = std::move(line);
    spec.search_path = true;
    spec.stdout_mode = spec.stderr_mode = OutputMode::Null;
    const std::string name = spec.argv[0];
    std::unique_ptr<StoppableDrive> drive;
    try {
      drive.reset(new StoppableDrive(at, device, ChildProcess::start(spec)));
    } catch (const ChildError& e) {
      return fail(why, name + " is missing: " + e.what());
    }
    // Until the mount table shows it, or the driver has given up.
    for (int i = 0; i < 6000; ++i) {
      if (drive->mounted()) return drive;
      if (drive->driver_->try_wait()) {
        drive->device_.clear();  // let go by the caller
        return fail(why, name + " cannot mount here");
      }
      ::usleep(10000);
    }
    drive->device_.clear();
    return fail(why, name + " did not mount within a minute");
  }
  static std::unique_ptr<StoppableDrive> fail(std::string& why, const std::string& reason) {
    why = reason;
    return nullptr;
  }
  bool mounted() const {
    std::ifstream mounts("/proc/self/mounts");
    std::string device, point, rest;
    while (mounts >> device >> point && std::getline(mounts, rest))
      if (point == at_.string()) return true;
    return false;
  }
  fs::path at_;
  std::string device_;
  std::optional<ChildProcess> driver_;
  std::chrono::milliseconds kept_for_{0};  // how long the system keeps what the driver said
  bool pulled_out_ = false;
};

// A small tmpfs mounted for one test (root only), unmounted when it goes: a drive that can be
// filled, or made one that can only be read, as a card's lock switch or the system after an
// error makes it.
class SmallDrive {
 public:
  // `options` as mount takes them ("size=4m,nr_inodes=100"). None, with `why`, where it cannot
  // be mounted.
  static std::unique_ptr<SmallDrive> mount(const fs::path& at, const std::string& options,
                                           std::string& why) {
    if (::geteuid() != 0) {
      why = "needs root, to mount a small drive";
      return nullptr;
    }
    fs::create_directories(at);
    if (run_process({system_tool("mount"), "-t", "tmpfs", "-o", options, "tovu-small",
                     at.string()})
            .status != 0) {
      why = "tmpfs cannot be mounted here";
      return nullptr;
    }
    return std::unique_ptr<SmallDrive>(new SmallDrive(at));
  }
  ~SmallDrive() { run_process({system_tool("umount"), "-l", at_.string()}); }
  // No inode left for another file or folder: "" when so, else why not.
  std::string fill() const {
    for (int n = 0; n < 100000; ++n) {
      const fs::path filler = at_ / ("filler-" + std::to_string(n));
      int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) return errno == ENOSPC ? "" : "filling failed";
      ::close(fd);
    }
    return "never full";
  }
  // About `bytes` of room left, a filler file ("filler-room") taking the rest: "" when so, else
  // why not.
  std::string leave_room(uint64_t bytes) const {
    struct statvfs drive {};
    if (::statvfs(at_.c_str(), &drive) != 0) return "the drive's room cannot be read";
    const uint64_t room = static_cast<uint64_t>(drive.f_bavail) * drive.f_frsize;
    if (room < bytes) return "less room than that already";
    const int fd = ::open((at_ / "filler-room").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          0644);
    if (fd < 0) return "the filler cannot be made";
    const int failed =
        room == bytes ? 0 : ::posix_fallocate(fd, 0, static_cast<off_t>(room - bytes));
    ::close(fd);
    return failed ? "the filler cannot take the room" : "";
  }
  // "" once it can only be read, else why not.
  std::string make_read_only() const {
    return run_process({system_tool("mount"), "-o", "remount,ro", at_.string()}).status == 0 ? ""
                                                                                : "remount failed";
  }

 private:
  explicit SmallDrive(fs::path at) : at_(std::move(at)) {}
  fs::path at_;
};

// The two ways a drive refuses what Tovu makes on it, each with how a SmallDrive is made so and
// how Tovu says it: "Tovu couldn't make “…”: " and `why`.
struct DriveRefusal {
  const char* name;
  std::string (SmallDrive::*refuse)() const;
  const char* why;
};
inline const DriveRefusal kDriveRefusals[] = {
    {"full", &SmallDrive::fill, "the drive it is saved on is full. Make room there and try again."},
    {"read-only", &SmallDrive::make_read_only, "the drive it is saved on can only be read."},
};

// Whether a thread of this process (or of the process `pid`) waits for a stopped drive: for its
// answer, or for a page of a file that the drive was asked for. Polled until `limit` has passed.
inline bool a_thread_waits_on_a_drive(std::chrono::milliseconds limit, pid_t pid = 0) {
  const fs::path tasks =
      pid ? fs::path("/proc") / std::to_string(pid) / "task" : fs::path("/proc/self/task");
  const auto until = std::chrono::steady_clock::now() + limit;
  do {
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(tasks, ec)) {
      std::ifstream wchan(task.path() / "wchan");
      std::string waits;
      std::getline(wchan, waits);
      if (waits.find("request_wait_answer") != std::string::npos ||
          waits.find("folio_wait_bit") != std::string::npos)
        return true;
    }
    ::usleep(10000);
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

}  // namespace tovu::testing
