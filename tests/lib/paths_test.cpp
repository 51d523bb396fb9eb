#include <gtest/gtest.h>

#include "lib/paths.hpp"
#include "support/temp_env.hpp"

namespace tovu {
namespace {

TEST(Paths, VolumeRoots) {
  EXPECT_EQ(volume_root("/home/ann/v.mp4"), "/home");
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
  EXPECT_EQ(*check_source_paths({"/a.mp4", "-x", "b"}), "\u201C-x\u201D isn't a file Tovu can open.");
  EXPECT_EQ(*check_source_paths({"file:/etc/passwd"}),
            "\u201C" "file:/etc/passwd" "\u201D isn't a file Tovu can open.");
}

TEST(Paths, CanonicalAliasResolvesLinksBelowMissingParts) {
  testing::TempDir dir;
  auto real = std::filesystem::canonical(dir.path());
  std::filesystem::create_directories(real / "real");
  std::filesystem::create_directory_symlink(real / "real", real / "link");
  EXPECT_EQ(*canonical_alias(real / "link" / "new" / "file.png"), real / "real" / "new" / "file.png");
  EXPECT_FALSE(canonical_alias(real / "real").has_value());
}

}  // namespace
}  // namespace tovu
