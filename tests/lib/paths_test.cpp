/*
 * Checks the path helpers in two groups: those fed with literal paths, and those that need real
 * folders and links. The first group covers the volume a path belongs to, which sources can be
 * opened, and containment as written. The second builds its folders and links in a temporary
 * directory, since the answers depend on where links lead.
 */
#include <gtest/gtest.h>

#include <optional>

#include <filesystem>

#include "lib/paths.hpp"
#include "support/temp_env.hpp"

namespace tovu {
namespace {

namespace fs = std::filesystem;

TEST(Paths, VolumeRoots) {
  EXPECT_EQ(volume_root("/home/ann/v.mp4"), "/home");
  EXPECT_EQ(volume_root("/media/ann/disk/v.mp4"), "/media/ann/disk");
  EXPECT_EQ(volume_root("/run/media/ann/disk/a/b"), "/run/media/ann/disk");
  EXPECT_EQ(volume_root("/mnt/x/y"), "/mnt/x");
  EXPECT_EQ(volume_root("/"), "/");
  // The path itself need not exist, since the question is about its volume; a relative path has
  // none and gets false.
  EXPECT_TRUE(volume_root_exists("/tmp/anything/below"));
  EXPECT_FALSE(volume_root_exists("relative"));
}

TEST(Paths, SourcePathCheck) {
  EXPECT_FALSE(check_source_paths({}).has_value());
  EXPECT_FALSE(check_source_paths({"/a.mp4", "/b c.mp4"}).has_value());
  // Of the two bad entries, -x and b, the message names just the first.
  EXPECT_EQ(*check_source_paths({"/a.mp4", "-x", "b"}), "\u201C-x\u201D isn't a file Tovu can open.");
  EXPECT_EQ(*check_source_paths({"file:/etc/passwd"}),
            "\u201C" "file:/etc/passwd" "\u201D isn't a file Tovu can open.");
}

TEST(Paths, CanonicalAliasResolvesLinksBelowMissingParts) {
  testing::TempDir dir;
  // The temporary folder may itself lie behind a link, so it is resolved first; otherwise the
  // expected paths could differ from the resolved answers.
  auto real = std::filesystem::canonical(dir.path());
  std::filesystem::create_directories(real / "real");
  std::filesystem::create_directory_symlink(real / "real", real / "link");
  EXPECT_EQ(*canonical_alias(real / "link" / "new" / "file.png"), real / "real" / "new" / "file.png");
  // A path that is already in its resolved form has no alias, so the answer is empty.
  EXPECT_FALSE(canonical_alias(real / "real").has_value());
}

TEST(PathContainment, ComparesWholeComponentsAsWritten) {
  struct Case {
    const char* path;
    const char* folder;
    bool within;
  } cases[] = {
      {"/a/b", "/a/b", true},      {"/a/b/c/d", "/a/b", true}, {"/a/b//c/", "/a/b/", true},
      {"/a/bc", "/a/b", false},    {"/a", "/a/b", false},      {"a/b", "/a", false},
      {"/a/b/../c", "/a/b", true}, {"/x", "/", true},          {"/a", "", false},
  };
  for (const auto& c : cases) {
    // Nothing is resolved here, so /a/b/../c counts as inside /a/b although it names /a/c, while
    // /a/bc shares letters with /a/b but not a component.
    EXPECT_EQ(is_within_lexically(c.path, c.folder), c.within) << c.path << " in " << c.folder;
  }
}

TEST(PathContainment, ResolvesLinksAndDotDotFirst) {
  testing::TempDir dir;
  const fs::path r = fs::canonical(dir.path());
  fs::create_directories(r / "a" / "b" / "inner");
  fs::create_directories(r / "a" / "bc");
  fs::create_directories(r / "out");
  fs::create_directory_symlink(r / "out", r / "a" / "b" / "escape");
  fs::create_directory_symlink(r / "a" / "b", r / "via-link");
  struct Case {
    fs::path path;
    fs::path folder;
    // The path relative to the folder: "." for the folder itself, empty when the path is outside
    // or the folder is blank.
    std::optional<fs::path> below;
  } cases[] = {
      {r / "a/b", r / "a/b", "."},
      {r / "a/b/inner", r / "a/b/", "inner"},
      {r / "a/b/not-yet/file", r / "a/b", "not-yet/file"},  // need not exist yet
      {r / "a/bc", r / "a/b", std::nullopt},                // a sibling with a common prefix
      {r / "a/b/../bc", r / "a/b", std::nullopt},           // climbs out
      {r / "a/b/escape", r / "a/b", std::nullopt},          // a link that leads out
      {r / "a/b/escape/x", r / "a/b", std::nullopt},
      {r / "a/b/escape/x", r / "out", "x"},
      {r / "a/b/inner", r / "via-link", "inner"},  // a folder named through a link
      {r / "a", r / "a/b", std::nullopt},
      {r / "a/b", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_below(c.path, c.folder), c.below) << c.path << " in " << c.folder;
    EXPECT_EQ(is_within(c.path, c.folder), c.below.has_value()) << c.path << " in " << c.folder;
  }
}

}  // namespace
}  // namespace tovu
