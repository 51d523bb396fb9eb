// Folders found once without following a link, and renames made relative to them.
#include "lib/opened_folder.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tovu
