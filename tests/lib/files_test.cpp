#include "lib/files.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include "support/processes.hpp"
#include "support/temp_env.hpp"

namespace tovu {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

// The names in a folder, so a test sees any temporary file left behind.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class AtomicWriteTest : public ::testing::Test {
 protected:
  void SetUp() override { old_umask_ = ::umask(022); }
  void TearDown() override { ::umask(old_umask_); }
  fs::path file(const std::string& name) const { return dir_.path() / name; }
  testing::TempDir dir_;
  mode_t old_umask_ = 0;
};

TEST_F(AtomicWriteTest, ReplacesTheContentAndKeepsOrSetsThePermissions) {
  // A new file: the mode less the umask.
  AtomicWrite open_to_all;
  open_to_all.mode = 0666;
  ASSERT_FALSE(write_file_atomically(file("new"), "one", open_to_all));
  EXPECT_EQ(read_file(file("new")), "one");
  EXPECT_EQ(mode_of(file("new")), 0644u);

  // An existing file keeps its own permissions by default...
  write_file(file("kept"), "old");
  fs::permissions(file("kept"), fs::perms(0640));
  ASSERT_FALSE(write_file_atomically(file("kept"), std::string("new\0bytes", 9)));
  EXPECT_EQ(read_file(file("kept")), std::string("new\0bytes", 9));
  EXPECT_EQ(mode_of(file("kept")), 0640u);

  // ...or takes the given mode when asked to.
  write_file(file("private"), "old");
  fs::permissions(file("private"), fs::perms(0644));
  AtomicWrite how;
  how.mode = 0600;
  how.keep_mode = false;
  ASSERT_FALSE(write_file_atomically(file("private"), "", how));
  EXPECT_EQ(read_file(file("private")), "");
  EXPECT_EQ(mode_of(file("private")), 0600u);

  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"kept", "new", "private"}));
}

// A new file's mode never comes from what a link at the target leads to, nor from another
// account's file there: it gets the mode asked for, and the file behind the link is untouched.
TEST_F(AtomicWriteTest, ANewFileTakesNoModeFromALinkOrAnotherAccountsFile) {
  struct Case {
    const char* what;
    mode_t mode;
    bool link;  // else the file itself, another account's
  };
  const Case cases[] = {
      {"a link to a file open to all", 0666, true},
      {"a link to a set-user-id program", 04755, true},
      {"a link to a set-user-id, set-group-id file open to all", 06777, true},
      {"another account's set-user-id file", 04755, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.link && ::geteuid() != 0) {
      std::fprintf(stderr, "skipped: another account's file needs root (uid 4242)\n");
      continue;
    }
    fs::remove_all(dir_.path() / "case");
    fs::create_directories(dir_.path() / "case");
    fs::path behind = dir_.path() / "case" / "behind";
    fs::path target = dir_.path() / "case" / "subtitles.srt";
    write_file(c.link ? behind : target, "theirs");
    ASSERT_EQ(::chmod((c.link ? behind : target).c_str(), c.mode), 0);
    if (c.link) {
      fs::create_symlink(behind, target);
    } else {
      ASSERT_EQ(::chown(target.c_str(), 4242, 4242), 0);
    }
    ASSERT_FALSE(write_file_atomically(target, "1\n00:00:00,000 --> 00:00:01,000\nhi\n"));
    struct stat st {};
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    if (c.link) {
      EXPECT_EQ(read_file(behind), "theirs");
      ASSERT_EQ(::stat(behind.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
  }
}

TEST_F(AtomicWriteTest, FailedRenameRemovesTheTemporaryAndLeavesTheTarget) {
  fs::create_directories(file("target") / "inside");  // a folder cannot be renamed over
  auto failure = write_file_atomically(file("target"), "bytes");
  ASSERT_TRUE(failure);
  EXPECT_FALSE(failure->empty());
  EXPECT_TRUE(fs::is_directory(file("target") / "inside"));
  EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"target"});
}

TEST_F(AtomicWriteTest, FailedWriteRemovesTheTemporaryAndLeavesTheTarget) {
  write_file(file("target"), "old content");
  // Files may grow to 4 bytes only: the write itself fails (EFBIG).
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit small = old_limit;
  small.rlim_cur = 4;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto failure = write_file_atomically(file("target"), std::string(100, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(failure.value_or("none"), "File too large");
  EXPECT_EQ(read_file(file("target")), "old content");
  EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"target"});
}

TEST_F(AtomicWriteTest, MissingFolderGivesTheSystemsWords) {
  EXPECT_EQ(write_file_atomically(file("no") / "target", "x").value_or("none"),
            "No such file or directory");
}

TEST_F(AtomicWriteTest, NamedTemporaryReplacesALeftoverWithoutFollowingIt) {
  write_file(file("victim"), "not to be touched");
  fs::create_symlink(file("victim"), file("target.part"));  // a leftover that is a link
  ASSERT_FALSE(write_file_atomically(file("target"), "new", {.temp = file("target.part")}));
  EXPECT_EQ(read_file(file("target")), "new");
  EXPECT_EQ(read_file(file("victim")), "not to be touched");
  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"target", "victim"}));

  // A folder in the way of the temporary name is a failure, and stays where it is.
  fs::create_directory(file("target.part"));
  EXPECT_TRUE(write_file_atomically(file("target"), "newer", {.temp = file("target.part")}));
  EXPECT_EQ(read_file(file("target")), "new");
  EXPECT_TRUE(fs::is_directory(file("target.part")));
}

TEST_F(AtomicWriteTest, StepsWriteTheTemporaryThenRenameIt) {
  write_file(file("target"), "old");
  fs::permissions(file("target"), fs::perms(0600));
  ASSERT_FALSE(write_temporary_file(file("target"), "new", {.temp = file("t.tmp")}));
  EXPECT_EQ(read_file(file("target")), "old");
  EXPECT_EQ(read_file(file("t.tmp")), "new");
  EXPECT_EQ(mode_of(file("t.tmp")), 0600u);  // already as the target will be
  ASSERT_FALSE(rename_over(file("t.tmp"), file("target")));
  EXPECT_EQ(read_file(file("target")), "new");
  EXPECT_EQ(rename_over(file("t.tmp"), file("target")).value_or("none"),
            "No such file or directory");
}

TEST(StaleTemporaryFiles, OnlyThoseOfEndedProcessesAreRemoved) {
  testing::TempDir dir;
  const std::string dead = std::to_string(testing::ended_process_id());
  const std::string alive = std::to_string(::getppid());
  const std::string own = std::to_string(::getpid());
  for (const std::string& name :
       {"settings.json.part-" + dead + "-1", "watch.json.part-" + dead + "-12",
        "settings.json.part-" + alive + "-1", "settings.json.part-" + own + "-3",
        std::string("settings.json"), "settings.json.part-" + dead, std::string("notes.part-x-1"),
        ".part-" + dead + "-1", "settings.json.part-" + dead + "-1b", "ab.json.editing-" + dead,
        "ab.json.editing-" + alive, "ab.json.editing-" + own, "ab.json.editing-" + dead + "x",
        ".editing-" + dead}) {
    write_file(dir.path() / name, "{");
  }
  remove_stale_temporary_files(dir.path());
  std::vector<std::string> kept = {"settings.json.part-" + alive + "-1",
                                   "settings.json.part-" + own + "-3",
                                   std::string("settings.json"),
                                   "settings.json.part-" + dead,
                                   "notes.part-x-1",
                                   ".part-" + dead + "-1",
                                   "settings.json.part-" + dead + "-1b",
                                   "ab.json.editing-" + alive,
                                   "ab.json.editing-" + own,
                                   "ab.json.editing-" + dead + "x",
                                   ".editing-" + dead};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(names_in(dir.path()), kept);
}

TEST(ReadFileText, WholeContentOrTheReason) {
  testing::TempDir dir;
  std::string bytes("a\0b\xFF", 4);
  bytes += std::string(200000, 'z');  // more than one read
  write_file(dir.path() / "f", bytes);
  std::error_code error;
  EXPECT_EQ(read_file_text(dir.path() / "f", error), bytes);
  EXPECT_FALSE(error);

  EXPECT_FALSE(read_file_text(dir.path() / "missing", error));
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(read_file_text(dir.path(), error));  // a folder has no text
  EXPECT_EQ(error, std::errc::is_a_directory);
}

// Only regular files are read, and only up to a limit: a FIFO is refused without waiting for
// a writer, a link to a device without reading it, a file past the limit without keeping it.
TEST(ReadFileText, OnlyRegularFilesAndOnlyUpToTheLimit) {
  testing::TempDir dir;
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir.path() / "zero");
  std::error_code error;
  for (const char* name : {"fifo", "zero"}) {
    EXPECT_FALSE(read_file_text(dir.path() / name, error)) << name;
    EXPECT_EQ(error, not_regular_file_error()) << name;
    EXPECT_EQ(error.message(), "Not a regular file");
    EXPECT_FALSE(open_regular_file(dir.path() / name, error)) << name;
  }
  write_file(dir.path() / "big", std::string(1000, 'x'));
  EXPECT_EQ(read_file_text(dir.path() / "big", error, 1000), std::string(1000, 'x'));
  EXPECT_FALSE(read_file_text(dir.path() / "big", error, 999));
  EXPECT_EQ(error, std::errc::file_too_large);
  // A file that states no size is held to the limit as it is read.
  EXPECT_FALSE(read_file_text("/proc/self/maps", error, 16));
  EXPECT_EQ(error, std::errc::file_too_large);
}

}  // namespace
}  // namespace tovu

namespace tovu {
namespace {

// The sentence for a drive that refused a file names what happened: full, read-only, gone
// while written, or not plugged in where the desktop mounts it (its folder there is empty and
// on the drive above); any other refusal is left to the system's words.
TEST(DriveRefusedText, NamesTheDriveThatIsFullGoneOrNotPluggedIn) {
  testing::TempDir dir;
  const fs::path media = dir.path() / "media" / "user";
  fs::create_directories(media / "stick");
  fs::create_directories(dir.path() / "mnt" / "disk");
  const fs::path on_stick = media / "stick" / "Tovu";
  const std::string login = ::getpwuid(::geteuid())->pw_name;
  const fs::path users_drives = dir.path() / "media" / login;
  fs::create_directories(users_drives);
  fs::create_directories(dir.path() / "run" / "media" / login);
  // ~/Videos a link to a folder on a disk the desktop let go: the link is followed to it.
  fs::create_directories(dir.path() / "linked");
  fs::create_directory_symlink(users_drives / "DISK" / "Videos", dir.path() / "linked" / "Videos");
  struct Case {
    fs::path made;
    int error;
    std::optional<std::string> said;
  } cases[] = {
      {on_stick, ENOSPC,
       "Tovu couldn't make \u201CTovu\u201D: the drive it is saved on is full. Make room there "
       "and try again."},
      {on_stick, EROFS, "Tovu couldn't make \u201CTovu\u201D: the drive it is saved on can only be read."},
      {on_stick / "talk.mp4", ENOTCONN,
       "Tovu couldn't make \u201Ctalk.mp4\u201D: the drive it is saved on went away. Plug it in "
       "again and try again."},
      {on_stick, EACCES,
       "Tovu couldn't make \u201CTovu\u201D: the drive \u201Cstick\u201D it is saved on is not "
       "plugged in. Plug it in and try again."},
      {dir.path() / "mnt" / "disk" / "Videos" / "Tovu", EACCES,
       "Tovu couldn't make \u201CTovu\u201D: the drive \u201Cdisk\u201D it is saved on is not "
       "plugged in. Plug it in and try again."},
      // The desktop removed the drive's folder when it let the drive go: the drive is the first
      // folder missing below the user's folder of drives, "media" or "mnt".
      {users_drives / "KEYSTICK" / "Tovu", ENOENT,
       "Tovu couldn't make \u201CTovu\u201D: the drive \u201CKEYSTICK\u201D it is saved on is "
       "not plugged in. Plug it in and try again."},
      {dir.path() / "run" / "media" / login / "KEYSTICK" / "Videos" / "Tovu", ENOENT,
       "Tovu couldn't make \u201CTovu\u201D: the drive \u201CKEYSTICK\u201D it is saved on is "
       "not plugged in. Plug it in and try again."},
      {dir.path() / "mnt" / "gone" / "Tovu", ENOENT,
       "Tovu couldn't make \u201CTovu\u201D: the drive \u201Cgone\u201D it is saved on is not "
       "plugged in. Plug it in and try again."},
      {dir.path() / "linked" / "Videos" / "Tovu", ENOENT,
       "Tovu couldn't make \u201CTovu\u201D: the drive \u201CDISK\u201D it is saved on is "
       "not plugged in. Plug it in and try again."},
      // A folder of the user's own that refused them is no drive.
      {dir.path() / "home" / "Tovu", EACCES, std::nullopt},
      {on_stick, EINVAL, std::nullopt},
  };
  fs::create_directories(dir.path() / "home");
  for (const Case& c : cases)
    EXPECT_EQ(drive_refused_text(c.made, c.error), c.said) << c.made << " " << c.error;
}

}  // namespace
}  // namespace tovu
