// Folders found once without following a link, and renames made relative to them.
#include "lib/opened_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include <functional>

#include "support/fuse_mount.hpp"
#include "support/other_account.hpp"
#include "support/temp_env.hpp"

namespace tovu {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

TEST(OpenedFolder, NoLinkIsFollowedBelowTheTrustedFolders) {
  testing::TempDir dir;
  const fs::path root = dir.path();
  write_file(root / "real" / "inside" / "a.jpg", "a");
  fs::create_symlink(root / "real", root / "chosen");  // the user's own choice of folder
  fs::create_symlink(root / "real" / "inside", root / "real" / "swapped");
  const std::vector<fs::path> trusted{root / "chosen"};
  struct Case {
    fs::path path;
    int error;  // 0: opens
  } cases[] = {
      {root / "real" / "inside", 0},
      {root / "chosen" / "inside", 0},         // the trusted part's own link is followed
      {root / "chosen" / "swapped", ENOTDIR},  // a link below it is not
      {root / "real" / "swapped", ENOTDIR},
      {root / "chosen" / "inside" / "a.jpg", ENOTDIR},
      {root / "real" / "inside" / ".." / "inside", EINVAL},
      {"relative/path", EINVAL},
      {root / "real" / "missing", ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    std::error_code ec;
    UniqueFd folder = open_folder_nofollow(c.path, ec, trusted);
    EXPECT_EQ(static_cast<bool>(folder), c.error == 0);
    EXPECT_EQ(ec.value(), c.error);
  }
}

// "Another account can change it" reads the owner, the mode and the POSIX ACL: a named entry
// that may write shows only as the group's write bit, which the user's own private group also
// sets.
TEST(OpenedFolder, AnotherAccountCanChangeAFolderThroughItsModeOrItsAcl) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give folders to another account";
  ASSERT_TRUE(private_group(0)) << "root's group is root's alone here";
  testing::TempDir dir;
  struct Case {
    const char* name;
    mode_t mode;
    uid_t owner;
    gid_t group;
    std::function<bool(const fs::path&)> acl;  // none: no ACL
    bool changeable;
  } cases[] = {
      {"the user's, 0755", 0755, 0, 0, {}, false},
      {"the user's private group may write", 0775, 0, 0, {}, false},
      {"another group may write", 0775, 0, 4242, {}, true},
      {"others may write", 0757, 0, 0, {}, true},
      {"sticky and open to all", 01777, 0, 0, {}, true},
      {"another account's", 0755, 4242, 4242, {}, true},
      {"an ACL entry lets 4242 write", 0750, 0, 0,
       [](const fs::path& p) { return testing::give_acl_write(p, 4242); }, true},
      {"an ACL entry lets group 4242 write", 0750, 0, 0,
       [](const fs::path& p) { return testing::give_acl_write(p, 4242, true); }, true},
      {"an ACL entry lets the user write", 0750, 0, 0,
       [](const fs::path& p) { return testing::give_acl_write(p, 0); }, false},
      {"the owning group writes through the ACL's mask", 0750, 0, 4242,
       [](const fs::path& p) { return testing::give_acl_write(p, 0, false, 07); }, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir.path() / std::to_string(n++);
    fs::create_directories(folder);
    ASSERT_EQ(::chown(folder.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    if (c.acl) ASSERT_TRUE(c.acl(folder));
    std::error_code ec;
    UniqueFd held = open_folder_nofollow(folder, ec);
    struct stat status {};
    ASSERT_TRUE(held && ::fstat(held.get(), &status) == 0);
    EXPECT_EQ(others_can_change(held.get(), status), c.changeable);
    // Whose the folder is decides whether it is the user's own, not what its mode lets others do.
    EXPECT_EQ(users_own_folder(held.get(), status), c.owner == 0);
  }
}

// A file is opened once at the end of a walk that holds every folder on the way. A link is
// followed only where no other account can change it (or never), and what is not a plain
// file is refused before it is opened.
TEST(OpenedFolder, AFileIsOpenedThroughLinksOnlyWhereTheUserHoldsThem) {
  testing::TempDir dir;
  const fs::path root = dir.path();
  ASSERT_EQ(::chmod(root.c_str(), 0755), 0) << "so that any account can get to the shared folder";
  write_file(root / "own" / "video.mp4", "video");
  fs::create_directories(root / "shared");
  fs::create_directories(root / "sticky");
  ASSERT_EQ(::chmod((root / "shared").c_str(), 0777), 0);
  ASSERT_EQ(::chmod((root / "sticky").c_str(), 01777), 0);
  fs::create_symlink(root / "own" / "video.mp4", root / "own" / "link.mp4");
  fs::create_symlink("../own", root / "sticky" / "own");
  fs::create_symlink(root / "own" / "video.mp4", root / "shared" / "link.mp4");
  fs::create_symlink(root / "own", root / "shared" / "own");
  ASSERT_EQ(::mkfifo((root / "own" / "pipe.mp4").c_str(), 0600), 0);
  const std::error_code changeable = changeable_route_error();
  const std::error_code eloop(ELOOP, std::system_category());
  const std::error_code notdir(ENOTDIR, std::system_category());
  struct Case {
    fs::path path;
    std::error_code where_held;  // none: opens
    std::error_code never;
  } cases[] = {
      {root / "own" / "video.mp4", {}, {}},
      {root / "own" / "link.mp4", {}, eloop},
      {root / "sticky" / "own" / "video.mp4", {}, notdir},
      {root / "shared" / "link.mp4", changeable, eloop},
      {root / "shared" / "own" / "video.mp4", changeable, notdir},
      {root / "own" / "pipe.mp4", not_regular_file_error(), not_regular_file_error()},
      {root / "own", std::error_code(EISDIR, std::system_category()),
       std::error_code(EISDIR, std::system_category())},
      {root / "own" / "missing.mp4", std::error_code(ENOENT, std::system_category()),
       std::error_code(ENOENT, std::system_category())},
  };
  for (const Case& c : cases) {
    for (FollowLinks links : {FollowLinks::WhereHeld, FollowLinks::Never}) {
      SCOPED_TRACE(c.path.string() + (links == FollowLinks::Never ? ", never" : ", where held"));
      const std::error_code expected = links == FollowLinks::Never ? c.never : c.where_held;
      std::error_code ec;
      auto file = open_regular_file_walked(c.path, links, ec);
      EXPECT_EQ(ec, expected);
      ASSERT_EQ(static_cast<bool>(file), !expected);
      if (file) {
        EXPECT_EQ(file->size, 5u);
      }
    }
  }
}

TEST(OpenedFolder, OnlyTheFileLookedAtIsRenamedAndNothingIsReplaced) {
  testing::TempDir dir;
  write_file(dir.path() / "a.jpg", "a");
  write_file(dir.path() / "b.jpg", "b");
  std::error_code ec;
  UniqueFd folder = open_folder_nofollow(dir.path(), ec);
  ASSERT_TRUE(folder);
  const FileIdentity a = identity_of(*entry_status(folder.get(), "a.jpg"));

  EXPECT_EQ(move_entry(folder.get(), "a.jpg", folder.get(), "b.jpg", a), EEXIST);
  EXPECT_EQ(move_entry(folder.get(), "b.jpg", folder.get(), "c.jpg", a), ESTALE);
  EXPECT_EQ(read_file(dir.path() / "b.jpg"), "b");
  EXPECT_EQ(move_entry(folder.get(), "a.jpg", folder.get(), "c.jpg", a), 0);
  EXPECT_EQ(read_file(dir.path() / "c.jpg"), "a");

  write_file(dir.path() / "c (2).jpg", "taken");
  auto name = move_entry_to_free_name(folder.get(), "b.jpg", folder.get(), ec);
  ASSERT_TRUE(name) << ec.message();
  EXPECT_EQ(*name, "b (2).jpg");
}

// Drives that can neither rename without replacing nor link, or that show every folder as open
// to all, where every account that may enter them can change them (exFAT with allow_other and
// umask=000, a bindfs share open to all) or only the user can (FAT mounted for the user alone):
// whose the folders are is what the drive says (FAT and exFAT set every owner by how they were
// mounted), the user's own folders are theirs whatever mode they show, and a file or a folder
// still moves only to a free name, never over what is there.
TEST(OpenedFolder, OnDrivesWithoutTheSafeRenameEntriesMoveOnlyToFreeNames) {
  testing::TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  struct Case {
    const char* name;
    std::function<std::unique_ptr<testing::FuseMount>(const fs::path& at, std::string& why)> mount;
    bool owners_by_mount;
    bool folders_move = true;  // fusefat loses what is in a folder it renames: none moves
  } cases[] = {
      {"exFAT, allow_other and umask=000",
       [](const fs::path& at, std::string& why) {
         return testing::FuseMount::exfat(at, "000", why, ",allow_other");
       },
       true},
      {"FAT through FUSE, the user's alone",
       [](const fs::path& at, std::string& why) { return testing::FuseMount::fat(at, why); },
       true, false},
      {"a bindfs share open to all",
       [&](const fs::path& at, std::string& why) {
         return testing::FuseMount::bindfs(dir.path() / "share", at, why, {"-p", "0777"});
       },
       false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path at = dir.path() / ("drive" + std::to_string(n++));
    std::string why;
    auto mount = c.mount(at, why);
    if (!mount) {
      std::printf("skipped %s: %s\n", c.name, why.c_str());
      continue;
    }
    fs::create_directories(at / "project" / "Stills");
    write_file(at / "project" / "a.jpg", "a");
    write_file(at / "project" / "b.jpg", "b");
    std::error_code ec;
    UniqueFd folder = open_folder_nofollow(at / "project", ec);
    ASSERT_TRUE(folder) << ec.message();
    struct stat status {};
    ASSERT_EQ(::fstat(folder.get(), &status), 0);
    EXPECT_EQ(owners_set_by_mount(folder.get()), c.owners_by_mount);
    EXPECT_TRUE(users_own_folder(folder.get(), status));
    const FileIdentity a = identity_of(*entry_status(folder.get(), "a.jpg"));
    EXPECT_EQ(move_entry(folder.get(), "a.jpg", folder.get(), "b.jpg", a), EEXIST);
    EXPECT_EQ(read_file(at / "project" / "b.jpg"), "b");
    EXPECT_EQ(move_entry(folder.get(), "a.jpg", folder.get(), "c.jpg", a), 0);
    EXPECT_EQ(read_file(at / "project" / "c.jpg"), "a");
    fs::create_directories(at / "project" / "Taken");
    write_file(at / "project" / "Taken" / "x", "x");
    write_file(at / "project" / "Stills" / "s.jpg", "s");
    EXPECT_EQ(move_entry(folder.get(), "Stills", folder.get(), "Taken"),
              c.folders_move ? EEXIST : EOPNOTSUPP);
    EXPECT_EQ(move_entry(folder.get(), "Stills", folder.get(), "Stills 2"),
              c.folders_move ? 0 : EOPNOTSUPP);
    EXPECT_EQ(read_file(at / "project" / (c.folders_move ? "Stills 2" : "Stills") / "s.jpg"), "s");
    EXPECT_EQ(read_file(at / "project" / "Taken" / "x"), "x");
    folder = UniqueFd();
  }
}

// An access ACL in the system's own form: user::rwx, user:4242:rwx, group::r-x, mask and
// other::r-x.
bool give_named_write(const fs::path& folder, uint16_t mask) {
  struct Entry {
    uint16_t tag, perm;
    uint32_t id;
  };
  const uint32_t none = 0xFFFFFFFF;
  const Entry entries[] = {{0x01, 7, none}, {0x02, 7, 4242}, {0x04, 5, none},
                           {0x10, mask, none}, {0x20, 5, none}};
  std::string value(4, '\0');
  value[0] = 2;  // the version, little-endian
  for (const Entry& e : entries) {
    char bytes[8];
    std::memcpy(bytes, &e.tag, 2);
    std::memcpy(bytes + 2, &e.perm, 2);
    std::memcpy(bytes + 4, &e.id, 4);
    value.append(bytes, 8);
  }
  return ::setxattr(folder.c_str(), "system.posix_acl_access", value.data(), value.size(), 0) == 0;
}

// Only the user (or root) changes a folder: nobody else writes it, the group only when it is the
// user's own private group, and no ACL entry naming someone else lets them write.
TEST(OpenedFolder, OnlyTheUserCanChangeCountsGroupsAndAcls) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give folders to uid 4242";
  testing::TempDir dir;
  struct Case {
    const char* what;
    mode_t mode;
    uid_t owner;
    gid_t group;
    int acl_mask;  // -1: no ACL
    bool only_user;
  } cases[] = {
      {"the user's, closed to others", 0755, 0, 0, -1, true},
      {"written by the user's own private group", 0775, 0, 0, -1, true},
      {"written by another group", 02775, 0, 4242, -1, false},
      {"written by everyone, sticky", 01777, 0, 0, -1, false},
      {"another account's", 0755, 4242, 4242, -1, false},
      {"an ACL naming another account with write", 0775, 0, 0, 7, false},
      {"an ACL naming another account, its write masked", 0755, 0, 0, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = dir.path() / c.what;
    fs::create_directories(folder);
    ASSERT_EQ(::chown(folder.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    if (c.acl_mask >= 0 && !give_named_write(folder, static_cast<uint16_t>(c.acl_mask))) {
      std::fprintf(stderr, "skipped: no ACLs on this file system (%s)\n", std::strerror(errno));
      continue;
    }
    std::error_code ec;
    UniqueFd fd = open_folder_nofollow(folder, ec);
    ASSERT_TRUE(fd);
    EXPECT_EQ(only_user_can_change(fd.get()), c.only_user);
  }
}

// A stored path below none of the folders Tovu writes to now (made in an output folder since
// changed) is reached through the user's own links, as "~/Videos" leading to another disk, and
// never through a link another account could have put. Every stored path is reached by the same
// walk, so the user's own link below the output folder is followed too.
TEST(OpenedFolder, AStoredFolderElsewhereIsReachedOnlyThroughTheUsersOwnLinks) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as uid 4242";
  testing::TempDir dir;
  const fs::path root = dir.path();
  ::chmod(root.c_str(), 0755);
  fs::create_directories(root / "disk" / "Videos" / "Trip");
  fs::create_directories(root / "home");
  fs::create_directories(root / "shared");
  ::chmod((root / "shared").c_str(), 0777);
  fs::create_directory_symlink(root / "disk" / "Videos", root / "home" / "Videos");
  fs::create_directory_symlink(root / "disk" / "Videos", root / "shared" / "Videos");
  ::lchown((root / "shared" / "Videos").c_str(), testing::kOtherUser, testing::kOtherUser);
  fs::create_directory_symlink(root / "disk" / "Videos", root / "disk" / "again");
  constexpr int kChangeable = -2;
  struct Case {
    fs::path path;
    int error;  // 0: opens, kChangeable: changeable_route_error()
  } cases[] = {
      {root / "home" / "Videos" / "Trip", 0},
      {root / "shared" / "Videos" / "Trip", kChangeable},
      {root / "disk" / "again" / "Trip", 0},  // the user's own link, in the output folder or not
      {root / "home" / "Videos" / ".." / "Videos" / "Trip", EINVAL},
      {root / "home" / "Videos" / "Gone", ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    std::error_code ec;
    UniqueFd folder = open_folder_walked(c.path, FollowLinks::WhereHeld, ec);
    EXPECT_EQ(static_cast<bool>(folder), c.error == 0);
    if (c.error == kChangeable) {
      EXPECT_EQ(ec, changeable_route_error());
    } else {
      EXPECT_EQ(ec.value(), c.error);
    }
    auto entry = find_entry_walked(c.path / "a.jpg", ec);
    EXPECT_EQ(entry.has_value(), c.error == 0);
  }
}

// A file opened by walking its path: a link is followed only where no other account can have put
// it there.
TEST(OpenedFolder, AFileIsReachedThroughALinkOnlyWhereNoOtherAccountCouldPutIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as uid 4242";
  testing::TempDir dir;
  const fs::path root = dir.path();
  ::chmod(root.c_str(), 0755);
  write_file(root / "private" / "mine.mp4", "mine");
  auto folder = [&](const char* name, mode_t mode, gid_t group) {
    fs::create_directories(root / name);
    EXPECT_EQ(::chown((root / name).c_str(), 0, group), 0);
    EXPECT_EQ(::chmod((root / name).c_str(), mode), 0);
    return root / name;
  };
  const fs::path own = folder("own", 0755, 0), shared = folder("shared", 02775, 4242),
                 sticky = folder("sticky", 01777, 0);
  auto link = [&](const fs::path& at, uid_t owner) {
    fs::create_symlink(root / "private" / "mine.mp4", at);
    EXPECT_EQ(::lchown(at.c_str(), owner, owner), 0);
    return at;
  };
  ::mkfifo((own / "pipe").c_str(), 0600);
  constexpr int kChangeable = -2;
  struct Case {
    fs::path path;
    int error;  // 0: opens, -1: not a regular file, kChangeable: changeable_route_error()
  } cases[] = {
      {root / "private" / "mine.mp4", 0},
      {link(own / "a.mp4", 0), 0},
      {link(shared / "b.mp4", 0), kChangeable},
      {link(shared / "c.mp4", 4242), kChangeable},
      {link(sticky / "d.mp4", 0), 0},
      {link(sticky / "e.mp4", 4242), kChangeable},
      {own / "missing.mp4", ENOENT},
      {own, EISDIR},
      {own / "pipe", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    std::error_code ec;
    auto file = open_regular_file_walked(c.path, FollowLinks::WhereHeld, ec);
    EXPECT_EQ(file.has_value(), c.error == 0);
    if (c.error > 0) {
      EXPECT_EQ(ec.value(), c.error);
    } else if (c.error == kChangeable) {
      EXPECT_EQ(ec, changeable_route_error());
    } else if (c.error < 0) {
      EXPECT_EQ(ec, not_regular_file_error());
    } else {
      EXPECT_EQ(file ? file->size : 0u, 4u);
    }
  }
}

// A folder below one that no account but the user may enter is out of every other account's
// reach, whatever its own mode shows (a drive mounted below the user's own folder shows every
// folder as everyone's); one that any account can get to and change is changeable.
TEST(OpenedFolder, AnotherAccountChangesOnlyAFolderItCanGetTo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give folders to another account";
  testing::TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  struct Case {
    const char* name;
    mode_t above;  // the folder holding it
    gid_t above_group;
    mode_t mode;
    bool changeable;
  } cases[] = {
      {"open to all, below the user's 0700 folder", 0700, 0, 0777, false},
      {"open to all, below a folder others may not search", 0744, 0, 0777, false},
      {"open to all, below a folder the user's private group searches", 0750, 0, 0777, false},
      {"open to all, below a folder another group searches", 0750, 4242, 0777, true},
      {"open to all, below a folder all may search", 0711, 0, 0777, true},
      {"the user's alone, below a folder all may search", 0755, 0, 0755, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path above = dir.path() / std::to_string(n++);
    fs::create_directories(above / "drive");
    ASSERT_EQ(::chown(above.c_str(), 0, c.above_group), 0);
    ASSERT_EQ(::chmod(above.c_str(), c.above), 0);
    ASSERT_EQ(::chmod((above / "drive").c_str(), c.mode), 0);
    std::error_code ec;
    UniqueFd held = open_folder_nofollow(above / "drive", ec);
    ASSERT_TRUE(held);
    EXPECT_EQ(changeable_by_others(held.get()), c.changeable);
    EXPECT_EQ(others_can_reach(held.get()), c.above != 0700 && c.above != 0744 &&
                                                !(c.above == 0750 && c.above_group == 0));
  }
}

// What the user's account finds, asked in a child that runs as `uid` (with no other group):
// the bits of the checks `ask` makes that came out wrong, 0 when none did.
int asked_as(uid_t uid, const std::function<int()>& ask) {
  pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
        ::setresuid(uid, uid, uid) != 0)
      ::_exit(100);
    ::_exit(ask());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A stick or a share mounted below the user's folder under /media: that folder is root's, open
// to root's own group and, through an ACL entry, to the user alone, and every folder on the
// drive shows as open to all and the user's. Nobody else can get there, so its folders are the
// user's and so are the links the user puts there.
TEST(OpenedFolder, ADriveBelowTheUsersMediaFolderIsTheUsersOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as uid 4242";
  const uid_t user = testing::kOtherUser;
  testing::TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  struct Case {
    const char* name;
    uid_t owner;  // of the folder holding the drive
    mode_t mode;
    bool acl;  // with the user's ACL entry, as the system makes /media/<user>
  } cases[] = {
      {"below /media/<user>: root's, root's group and the user through the ACL", 0, 0750, true},
      {"below the user's 0700 folder", user, 0700, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path media = dir.path() / std::to_string(n++), drive = media / "drive";
    write_file(drive / "videos" / "a.mp4", "mine");
    fs::create_symlink(drive / "videos" / "a.mp4", drive / "latest.mp4");
    testing::give_to_other_user(drive);
    ASSERT_EQ(::chmod(drive.c_str(), 0777), 0);
    ASSERT_EQ(::chmod((drive / "videos").c_str(), 0777), 0);
    ASSERT_EQ(::chown(media.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(::chmod(media.c_str(), c.mode), 0);
    if (c.acl) ASSERT_TRUE(testing::give_acl_write(media, user, false, 05));
    int wrong = asked_as(user, [&] {
      int bits = 0;
      std::error_code ec;
      UniqueFd held = open_folder_nofollow(drive / "videos", ec);
      if (!held) return 64;
      if (changeable_by_others(held.get())) bits |= 1;
      if (others_can_reach(held.get())) bits |= 2;
      if (!open_regular_file_walked(drive / "latest.mp4", FollowLinks::WhereHeld, ec)) bits |= 4;
      return bits;
    });
    EXPECT_EQ(wrong, 0) << "1: changeable, 2: reachable, 4: the user's own link refused";
  }
}

// A FUSE drive the user mounted for themselves alone lets no other account in, whatever owner
// and mode it shows for its folders (a remote drive shows the remote side's owners); mounted
// for all (allow_other), it is as shared as its modes say.
TEST(OpenedFolder, AFuseDriveMountedForTheUserAloneIsTheirs) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount a FUSE drive";
  if (std::system("command -v bindfs >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs bindfs";
  testing::TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  write_file(dir.path() / "disk" / "videos" / "a.mp4", "mine");
  fs::create_symlink("videos/a.mp4", dir.path() / "disk" / "latest.mp4");
  struct Case {
    const char* name;
    const char* options;
    bool shared;
  } cases[] = {
      {"mounted for the user alone", "--no-allow-other", false},
      {"mounted for all", "", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path drive = dir.path() / ("drive" + std::to_string(n++));
    fs::create_directories(drive);
    // Shown as another account's, open to all.
    const std::string mount = std::string("bindfs ") + c.options + " -u 4242 -p 0777 '" +
                              (dir.path() / "disk").string() + "' '" + drive.string() + "'";
    if (std::system(mount.c_str()) != 0) GTEST_SKIP() << "FUSE drives cannot be mounted here";
    std::error_code ec;
    UniqueFd held = open_folder_nofollow(drive / "videos", ec);
    EXPECT_TRUE(held) << ec.message();
    if (held) EXPECT_EQ(changeable_by_others(held.get()), c.shared);
    auto file = open_regular_file_walked(drive / "latest.mp4", FollowLinks::WhereHeld, ec);
    EXPECT_EQ(file.has_value(), !c.shared) << ec.message();
    if (c.shared) EXPECT_EQ(ec, changeable_route_error());
    held = UniqueFd();
    file.reset();
    EXPECT_EQ(std::system(("fusermount -u '" + drive.string() + "'").c_str()), 0);
  }
}

// The user's first group stops being theirs alone when another account has it as its own
// first group: a folder that group may write is then another account's to change too.
TEST(OpenedFolder, AGroupAnotherAccountStartsInIsNotPrivate) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to add accounts";
  const char* user = "tovu-test-83a";
  const char* other = "tovu-test-83b";
  auto run = [](const std::string& line) { return std::system((line + " >/dev/null 2>&1").c_str()); };
  run(std::string("userdel ") + other);
  run(std::string("userdel ") + user);
  run(std::string("groupdel ") + user);
  ASSERT_EQ(run(std::string("useradd -M -U -u 4283 ") + user), 0) << "useradd is needed";
  // Whether uid 4283 takes its group 4283 for its own, asked as that account.
  auto private_to_user = [] {
    pid_t child = ::fork();
    if (child == 0) {
      if (::setresgid(4283, 4283, 4283) != 0 || ::setresuid(4283, 4283, 4283) != 0) ::_exit(2);
      ::_exit(private_group(4283) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(private_to_user(), 0) << "its own group, no other account in it";
  ASSERT_EQ(run(std::string("useradd -M -N -g 4283 -u 4284 ") + other), 0);
  EXPECT_EQ(private_to_user(), 1) << "another account's first group too";
  run(std::string("userdel ") + other);
  run(std::string("userdel ") + user);
  run(std::string("groupdel ") + user);
}

}  // namespace
}  // namespace tovu
