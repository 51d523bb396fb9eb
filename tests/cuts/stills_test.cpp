// Dropping stills into "discarded" and taking them back, without ever replacing a file.
#include "cuts/stills.hpp"

#include <fcntl.h>
#include <stdio.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>

#include "cuts_fixture.hpp"
#include "support/drive_setups.hpp"
#include "support/fuse_mount.hpp"
#include "support/other_account.hpp"

namespace tovu::testing {
namespace {

namespace fs = std::filesystem;

class Stills : public CutCommands {
 protected:
  void SetUp() override {
    CutCommands::SetUp();
    run_ = make_db().add_run();
    stills_ = out() / "Trip" / "Stills";
  }
  // A still of the run whose picture holds `content` at `path` (no file for an empty content).
  int64_t still(const fs::path& path, const std::string& content, int64_t run = 1) {
    if (!content.empty()) write_file(path, content);
    return data().add_still(run, {{"output_path", path.string()}});
  }
  std::optional<std::string> path_of(int64_t id) {
    return data().text("SELECT output_path FROM stills WHERE id = " + std::to_string(id));
  }
  int64_t kept_of(int64_t id) {
    return data()
        .integer("SELECT COALESCE(user_kept, -1) FROM stills WHERE id = " + std::to_string(id))
        .value();
  }
  int64_t run_ = 0;
  fs::path stills_;
};

TEST_F(Stills, DroppingMovesThePictureAsideAndRestoringBringsItBack) {
  int64_t id = still(stills_ / "a.jpg", "A");
  ok("remove_still", {{"id", id}});
  EXPECT_EQ(path_of(id), (stills_ / "discarded" / "a.jpg").string());
  EXPECT_EQ(kept_of(id), 0);
  EXPECT_EQ(read_file(stills_ / "discarded" / "a.jpg"), "A");
  EXPECT_FALSE(fs::exists(stills_ / "a.jpg"));
  ok("restore_still", {{"id", id}});
  EXPECT_EQ(path_of(id), (stills_ / "a.jpg").string());
  EXPECT_EQ(kept_of(id), -1);
  EXPECT_EQ(read_file(stills_ / "a.jpg"), "A");
}

// Two runs of one project write stills of the same name: each survives being dropped and
// taken back, and each row names its own picture.
TEST_F(Stills, SameNamesFromTwoRunsNeverReplaceEachOther) {
  int64_t second_run = data().add_run();
  int64_t first = still(stills_ / "a.jpg", "first");
  ok("remove_still", {{"id", first}});
  int64_t second = still(stills_ / "a.jpg", "second", second_run);
  ok("remove_still", {{"id", second}});
  EXPECT_EQ(path_of(second), (stills_ / "discarded" / "a (2).jpg").string());
  EXPECT_EQ(read_file(stills_ / "discarded" / "a.jpg"), "first");
  EXPECT_EQ(read_file(stills_ / "discarded" / "a (2).jpg"), "second");

  // The engine writes a third a.jpg meanwhile; the first comes back beside it.
  write_file(stills_ / "a.jpg", "third");
  ok("restore_still", {{"id", first}});
  ok("restore_still", {{"id", second}});
  EXPECT_EQ(read_file(stills_ / "a.jpg"), "third");
  EXPECT_EQ(read_file(*path_of(first)), "first");
  EXPECT_EQ(read_file(*path_of(second)), "second");
  EXPECT_EQ(path_of(first), (stills_ / "a (2).jpg").string());
  EXPECT_EQ(path_of(second), (stills_ / "a (2) (2).jpg").string());
}

TEST_F(Stills, WhatCannotMoveOnlyChangesTheMark) {
  struct Case {
    const char* name;
    std::optional<fs::path> path;
    bool file;
    const char* command;
    std::optional<fs::path> recorded;
  };
  fs::path gone = stills_ / "gone.jpg";
  fs::path capital = stills_ / "Discarded" / "c.jpg";
  fs::path lost = stills_ / "discarded" / "lost.jpg";
  fs::path deeper = stills_ / "discarded" / "d.jpg";
  fs::path plain = stills_ / "p.jpg";
  Case cases[] = {
      {"a dropped still whose picture is gone keeps its path", gone, false, "remove_still", gone},
      {"a still without a picture is dropped", std::nullopt, false, "remove_still", std::nullopt},
      {"a still without a picture is taken back", std::nullopt, false, "restore_still",
       std::nullopt},
      {"a picture already set aside goes one level deeper", deeper, true, "remove_still",
       stills_ / "discarded" / "discarded" / "d.jpg"},
      {"only a folder named exactly discarded is left", capital, true, "restore_still", capital},
      {"a still outside discarded stays", plain, true, "restore_still", plain},
      {"a lost picture is recorded where it would be", lost, false, "restore_still",
       stills_ / "lost.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.file) write_file(*c.path, "x");
    int64_t id = c.path ? still(*c.path, "") : data().add_still(run_);
    data().exec(std::string("UPDATE stills SET user_kept = ") +
                (c.command == std::string("remove_still") ? "NULL" : "0"));
    ok(c.command, {{"id", id}});
    EXPECT_EQ(path_of(id), c.recorded ? std::optional(c.recorded->string()) : std::nullopt);
    EXPECT_EQ(kept_of(id), c.command == std::string("remove_still") ? 0 : -1);
    if (c.file) EXPECT_TRUE(fs::exists(*c.recorded));
  }
  EXPECT_FALSE(fs::exists(stills_ / "lost.jpg"));
  EXPECT_EQ(ok("remove_still", {{"id", 99}}), Json(nullptr));
}

// In an output folder another account can write, the run's folder is swapped for a link to a
// folder of that account's, or for that folder itself, holding a picture of the same name:
// neither dropping nor taking back moves it or makes anything there, the user's picture stays
// where it is, and the mark changes all the same.
TEST_F(Stills, APictureInAFolderSwappedInASharedOutputFolderStaysWhereItIs) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
  fs::create_directories(out());
  fs::permissions(out(), fs::perms::all);
  const fs::path theirs = root() / "theirs";
  struct Case {
    const char* command;
    fs::path picture;  // below the run's folder
    int64_t kept;
  } cases[] = {
      {"remove_still", fs::path("Stills") / "a.jpg", 0},
      {"restore_still", fs::path("Stills") / "discarded" / "a.jpg", -1},
  };
  for (const Case& c : cases) {
    for (Swap how : {Swap::Link, Swap::Theirs}) {
      SCOPED_TRACE(std::string(c.command) + ", " + swap_name(how));
      const fs::path picture = out() / "Trip" / c.picture;
      int64_t id = still(picture, "A");
      data().exec("UPDATE stills SET user_kept = " + std::string(c.kept ? "NULL" : "0"));
      write_file(theirs / c.picture, "their picture");
      give_to_other_user(theirs);
      const std::set<std::string> their_tree = tree_of(theirs);
      const fs::path where = swap_in(out() / "Trip", theirs, how);
      ok(c.command, {{"id", id}});
      EXPECT_EQ(tree_of(where), their_tree);
      EXPECT_EQ(read_file(where / c.picture), "their picture");
      EXPECT_EQ(read_file(out() / "Trip.away" / c.picture), "A");
      EXPECT_EQ(path_of(id), picture.string());
      EXPECT_EQ(kept_of(id), c.kept);
      fs::remove_all(out() / "Trip");
      fs::remove_all(theirs);
      fs::rename(out() / "Trip.away", out() / "Trip");
    }
  }
}

// In the user's Stills folder shared with a group (2775, the user's umask 002), another account
// of the group exchanges the picture's name with one of its own files while the still is
// dropped, then puts a file of its own under the old name: only the picture looked at ever
// goes into "discarded", and their files stay theirs, where they put them.
TEST_F(Stills, AnotherAccountsFileExchangedForThePictureIsNeverSetAside) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
  fs::create_directories(stills_);
  ASSERT_EQ(::chown(stills_.c_str(), ::geteuid(), kOtherUser), 0);
  ASSERT_EQ(::chmod(stills_.c_str(), 02775), 0);
  const fs::path discarded = stills_ / "discarded";
  int64_t id = still(stills_ / "a.jpg", "A");
  write_file(stills_ / "b.jpg", "their picture");
  ASSERT_EQ(::chown((stills_ / "b.jpg").c_str(), kOtherUser, kOtherUser), 0);
  auto theirs_in_discarded = [&] {
    for (const auto& entry : fs::directory_iterator(discarded))
      if (read_file(entry.path()) != "A") return true;
    return false;
  };
  bool seen = false;
  MovePauses pauses;
  pauses.before_rename = [&] {
    ASSERT_EQ(::renameat2(AT_FDCWD, (stills_ / "a.jpg").c_str(), AT_FDCWD,
                          (stills_ / "b.jpg").c_str(), RENAME_EXCHANGE),
              0);
  };
  pauses.before_put_back = [&] {
    seen |= theirs_in_discarded();
    write_file(stills_ / "a.jpg", "their other picture");
  };
  sql::Database db(data().path().string(), SQLITE_OPEN_READWRITE);
  cuts::remove_still(db, id, {}, &pauses);
  seen |= theirs_in_discarded();
  EXPECT_FALSE(seen) << "their picture was set aside";
  EXPECT_EQ(read_file(stills_ / "b.jpg"), "A");
  EXPECT_EQ(read_file(stills_ / "a.jpg"), "their picture");
  EXPECT_EQ(path_of(id), (stills_ / "a.jpg").string());
}

// A dropped picture goes only into a "discarded" folder of the user's own. In a Stills folder
// others may write (sticky, as a shared one is), one made by another account is not used: the
// picture stays where it is and only the mark changes. The user's own is used whatever mode it
// shows, and one made afresh is closed to others whatever the umask.
TEST_F(Stills, OnlyADiscardedFolderOfTheUsersOwnTakesAPicture) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
  fs::create_directories(stills_);
  fs::permissions(stills_, fs::perms::all | fs::perms::sticky_bit);
  const fs::path discarded = stills_ / "discarded";
  struct Case {
    const char* what;
    uid_t owner;
    fs::perms mode;
    bool used;
  } cases[] = {
      {"another account's", kOtherUser, fs::perms(0755), false},
      {"the user's, open to others", ::geteuid(), fs::perms(0777), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directory(discarded);
    fs::permissions(discarded, c.mode);
    ASSERT_EQ(::chown(discarded.c_str(), c.owner, c.owner), 0);
    int64_t id = still(stills_ / "a.jpg", "A");
    ok("remove_still", {{"id", id}});
    const fs::path now = c.used ? discarded / "a.jpg" : stills_ / "a.jpg";
    EXPECT_EQ(path_of(id), now.string());
    EXPECT_EQ(kept_of(id), 0);
    EXPECT_EQ(read_file(now), "A");
    EXPECT_EQ(fs::is_empty(discarded), !c.used);
    fs::remove_all(discarded);
    fs::remove(stills_ / "a.jpg");
  }

  const mode_t umask = ::umask(0);
  int64_t id = still(stills_ / "b.jpg", "B");
  ok("remove_still", {{"id", id}});
  ::umask(umask);
  EXPECT_EQ(path_of(id), (discarded / "b.jpg").string());
  struct stat made {};
  ASSERT_EQ(::stat(discarded.c_str(), &made), 0);
  EXPECT_EQ(made.st_uid, ::geteuid());
  EXPECT_EQ(made.st_mode & (S_IWGRP | S_IWOTH), 0u);
}

// On the user's own drives a dropped picture still moves into "discarded" and back: an exFAT
// stick or FAT (no no-replace rename, no hard links), in the form that is safe there, and a drive
// the user mounted for themselves alone that shows its files as another owner's and open to all.
TEST_F(Stills, OnTheUsersOwnDrivesAPictureStillMoves) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<FuseMount>(const fs::path&, std::string&)> mount;
  } cases[] = {
      {"an exFAT stick",
       [&](const fs::path& at, std::string& why) { return FuseMount::exfat(at, "022", why); }},
      {"FAT through fusefat",
       [&](const fs::path& at, std::string& why) { return FuseMount::fat(at, why); }},
      {"a drive for the user alone",
       [&](const fs::path& at, std::string& why) {
         return FuseMount::bindfs_for_user_alone(root() / "disk", at, why);
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path drive = root() / ("drive" + std::to_string(n++));
    std::string why;
    std::unique_ptr<FuseMount> mounted = c.mount(drive, why);
    if (!mounted) {
      std::printf("skipped %s: %s\n", c.what, why.c_str());
      continue;
    }
    env_.set("TOVU_OUTPUT_DIR", drive.string());
    const fs::path folder = drive / "Trip" / "Stills";
    int64_t id = still(folder / "a.jpg", "A");
    ok("remove_still", {{"id", id}});
    EXPECT_EQ(path_of(id), (folder / "discarded" / "a.jpg").string());
    EXPECT_EQ(read_file(folder / "discarded" / "a.jpg"), "A");
    EXPECT_FALSE(fs::exists(folder / "a.jpg"));
    ok("restore_still", {{"id", id}});
    EXPECT_EQ(path_of(id), (folder / "a.jpg").string());
    EXPECT_EQ(read_file(folder / "a.jpg"), "A");
  }
}

// A project made while the output folder was "~/Videos/Tovu", "~/Videos" being the user's own
// link to another disk, keeps its stills' paths through that link after the output folder is
// changed: its pictures are still dropped into "discarded" and taken back.
TEST_F(Stills, AnOlderProjectsPicturesMoveThroughTheUsersOwnLink) {
  VideosOnAnotherDisk drives(root());
  env_.set("TOVU_OUTPUT_DIR", drives.new_output.string());
  const fs::path folder = drives.old_output / "Trip" / "Stills";
  int64_t id = still(folder / "a.jpg", "A");
  ok("remove_still", {{"id", id}});
  EXPECT_EQ(path_of(id), (folder / "discarded" / "a.jpg").string());
  EXPECT_EQ(read_file(drives.on_disk(folder / "discarded" / "a.jpg")), "A");
  EXPECT_FALSE(fs::exists(drives.on_disk(folder / "a.jpg")));
  ok("restore_still", {{"id", id}});
  EXPECT_EQ(path_of(id), (folder / "a.jpg").string());
  EXPECT_EQ(read_file(drives.on_disk(folder / "a.jpg")), "A");
}

// A picture on a drive that has stopped answering is moved before the database is taken for
// its row: another project's still is dropped meanwhile, and both rows name where their
// pictures went once the drive answers again.
TEST_F(Stills, APictureOnAStuckDriveHoldsUpNoOtherWriter) {
  const int64_t other_run = data().add_run({{"file_hash", kVideoB}});
  for (const std::string kind : {"bindfs", "exfat"}) {
    SCOPED_TRACE(kind);
    const fs::path at = root() / ("stick-" + kind);
    std::string why;
    auto drive = StoppableDrive::of_kind(kind, at, why, true);
    if (!drive) GTEST_SKIP() << why;
    const fs::path folder = at / "Trip" / "Stills";
    const int64_t stuck = still(folder / "a.jpg", "A");
    const int64_t other = still(stills_ / (kind + ".jpg"), "B", other_run);
    drive->stop();
    auto dropping = std::async(std::launch::async, [&] { return call("remove_still", {{"id", stuck}}); });
    const bool asked = a_thread_waits_on_a_drive(std::chrono::seconds(30));
    auto writing = std::async(std::launch::async, [&] { return call("remove_still", {{"id", other}}); });
    const bool answered = writing.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    drive->resume();
    ASSERT_TRUE(asked) << "nothing asked the drive";
    EXPECT_TRUE(answered) << "another still waited for the drive";
    Answer written = writing.get();
    EXPECT_TRUE(written.ok) << written.error;
    Answer dropped = dropping.get();
    EXPECT_TRUE(dropped.ok) << dropped.error;
    EXPECT_EQ(path_of(stuck), (folder / "discarded" / "a.jpg").string());
    EXPECT_EQ(read_file(folder / "discarded" / "a.jpg"), "A");
    EXPECT_EQ(path_of(other), (stills_ / "discarded" / (kind + ".jpg")).string());
    EXPECT_EQ(kept_of(other), 0);
  }
}

TEST_F(Stills, ALostPictureIsNotRecordedOverAnotherFile) {
  write_file(stills_ / "b.jpg", "another still's");
  int64_t id = still(stills_ / "discarded" / "b.jpg", "");
  ok("restore_still", {{"id", id}});
  EXPECT_EQ(path_of(id), (stills_ / "discarded" / "b.jpg").string());
  EXPECT_EQ(kept_of(id), -1);
}

// The row cannot be written, or its commit is refused because another reader holds the
// database past the wait: the picture moved for it goes back, and the row names it there.
TEST_F(Stills, APictureGoesBackWhenItsRowCannotBeWritten) {
  struct Case {
    const char* what;
    std::function<std::function<void()>()> hold;  // gives what lets go again
    const char* error;
  } cases[] = {
      {"a statement refused",
       [&] {
         data().exec(
             "CREATE TRIGGER stuck BEFORE UPDATE ON stills BEGIN SELECT RAISE(ABORT, 'stills "
             "are read-only'); END");
         return std::function<void()>([&] { data().exec("DROP TRIGGER stuck"); });
       },
       "stills are read-only"},
      {"the commit kept waiting by a reader",
       [&] {
         auto reader = std::make_shared<sql::Database>(data().path().string(), SQLITE_OPEN_READWRITE);
         reader->exec("BEGIN");
         reader->prepare("SELECT COUNT(*) FROM stills").step();
         return std::function<void()>([reader] { reader->exec("ROLLBACK"); });
       },
       "database is locked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int64_t id = still(stills_ / "a.jpg", "A");
    std::function<void()> let_go = c.hold();
    // The command's own connection, with a short wait for the reader.
    sql::Database db(data().path().string(), SQLITE_OPEN_READWRITE, 100);
    try {
      cuts::remove_still(db, id);
      ADD_FAILURE() << "dropped";
    } catch (const sql::Error& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
    let_go();
    EXPECT_EQ(read_file(stills_ / "a.jpg"), "A");
    EXPECT_FALSE(fs::exists(stills_ / "discarded" / "a.jpg"));
    EXPECT_EQ(path_of(id), (stills_ / "a.jpg").string());
    EXPECT_EQ(kept_of(id), -1);
    fs::remove(stills_ / "a.jpg");
  }
}

}  // namespace
}  // namespace tovu::testing
