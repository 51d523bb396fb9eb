/*
 * Pins down how the work folder is chosen and how paths are split by volume, vetted as sources and
 * resolved through links. The WorkDir tests change the fixture's environment or the pointer file
 * under home, then resolve again. A variable that is set, even to nothing, decides alone; the
 * pointer file counts only once it is unset, and home's .tovu comes last.
 */
#include <gtest/gtest.h>

#include "lib/paths.hpp"
#include "lib/work_dir.hpp"
#include "support/temp_env.hpp"

namespace tovu {
namespace {

using testing::TempEnvTest;
using testing::write_file;

class WorkDir : public TempEnvTest {};

TEST_F(WorkDir, VariableWinsWhenAbsoluteOnAPresentVolume) {
  EXPECT_EQ(resolve_work_dir(), work());
}

TEST_F(WorkDir, BadVariableGoesStraightToTheDefault) {
  // A usable pointer, so a bad variable that fell through to the file would give "elsewhere" and
  // fail below.
  write_file(home() / ".tovu/work-dir", root().string() + "/elsewhere");
  for (const char* bad : {"", "relative/work", "/mnt/no-such-disk-here/work",
                          "/media/nobody/absent-disk/tovu"}) {
    env_.set("TOVU_WORK_DIR", bad);
    EXPECT_EQ(resolve_work_dir(), home() / ".tovu") << bad;
  }
}

TEST_F(WorkDir, PointerFileIsTrimmedAndNeedNotExist) {
  env_.unset("TOVU_WORK_DIR");
  write_file(home() / ".tovu/work-dir", "  " + root().string() + "/not-yet \r\n");
  EXPECT_EQ(resolve_work_dir(), root() / "not-yet");
  write_file(home() / ".tovu/work-dir", "relative/place");
  EXPECT_EQ(resolve_work_dir(), home() / ".tovu");
  // Not valid UTF-8, and not absolute either.
  write_file(home() / ".tovu/work-dir", "\xFF\xFE/bad");
  EXPECT_EQ(resolve_work_dir(), home() / ".tovu");
  write_file(home() / ".tovu/work-dir", " \n ");
  EXPECT_EQ(resolve_work_dir(), home() / ".tovu");
}

TEST_F(WorkDir, NoHomeMeansARelativeDefault) {
  env_.unset("TOVU_WORK_DIR");
  env_.unset("HOME");
  EXPECT_EQ(home_dir(), std::filesystem::path());
  EXPECT_EQ(resolve_work_dir(), std::filesystem::path(".tovu"));
  EXPECT_FALSE(home_dir_any().has_value());
}

TEST(Paths, VolumeRoots) {
  EXPECT_EQ(volume_root("/home/ann/v.mp4"), "/home");
  // Removable drives sit below a per-user folder, so the root keeps three parts here and four
  // under /run/media, but two under /mnt.
  EXPECT_EQ(volume_root("/media/ann/disk/v.mp4"), "/media/ann/disk");
  EXPECT_EQ(volume_root("/run/media/ann/disk/a/b"), "/run/media/ann/disk");
  EXPECT_EQ(volume_root("/mnt/x/y"), "/mnt/x");
  EXPECT_EQ(volume_root("/"), "/");
  EXPECT_TRUE(volume_root_exists("/tmp/anything/below"));
  EXPECT_FALSE(volume_root_exists("relative"));
}

TEST(Paths, SourcePathCheck) {
  EXPECT_FALSE(check_source_paths({}).has_value());
  EXPECT_FALSE(check_source_paths({"/a.mp4", "/b c.mp4"}).has_value());
  // Only the first refused entry is named, though "b" isn't absolute either.
  EXPECT_EQ(*check_source_paths({"/a.mp4", "-x", "b"}), "\u201C-x\u201D isn't a file Tovu can open.");
  EXPECT_EQ(*check_source_paths({"file:/etc/passwd"}),
            "\u201C" "file:/etc/passwd" "\u201D isn't a file Tovu can open.");
}

TEST(Paths, CanonicalAliasResolvesLinksBelowMissingParts) {
  testing::TempDir dir;
  // Canonical first, or a link in the temp folder's own path would give the last check an alias.
  auto real = std::filesystem::canonical(dir.path());
  std::filesystem::create_directories(real / "real");
  std::filesystem::create_directory_symlink(real / "real", real / "link");
  EXPECT_EQ(*canonical_alias(real / "link" / "new" / "file.png"), real / "real" / "new" / "file.png");
  EXPECT_FALSE(canonical_alias(real / "real").has_value());
}

}  // namespace
}  // namespace tovu
