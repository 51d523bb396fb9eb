// Project folder names: what a typed name becomes, which subfolders count, and free names.
#include "naming/project_names.hpp"

#include <gtest/gtest.h>

#include "lib/paths.hpp"
#include "naming/folder_name.hpp"
#include "support/temp_env.hpp"

namespace tovu::testing {
namespace {

TEST(FolderNames, TypedNamesBecomePortableFolderNames) {
  struct Case {
    std::string typed;
    std::optional<std::string> folder;
  } cases[] = {
      {"  My: trip?.. ", "My- trip-"},
      {"...", std::nullopt},
      {"nul.mp4", std::nullopt},
      {"Con.txt", std::nullopt},
      {"lpt3.tar.gz", std::nullopt},
      {"console", "console"},
      {"COM10", "COM10"},
      {"a\tb", "ab"},
      {"a/b\\c*d", "a-b-c-d"},
      {std::string(200, 'x'), std::string(120, 'x')},
      {"\t\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(folder_safe_name(c.typed), c.folder) << c.typed;
  // 120 characters, not bytes.
  std::string long_name;
  for (int i = 0; i < 130; ++i) long_name += "é";
  EXPECT_EQ(folder_safe_name(long_name)->size(), 240u);
}

TEST(FolderNames, DisplayNamesKeepEveryCharacter) {
  EXPECT_EQ(clean_display_name("a\tb"), "a b");
  EXPECT_EQ(clean_display_name("x\x7f"
                               "y\xc2\x85z é"),
            "x y z é");
  EXPECT_EQ(clean_display_name("  keep  "), "  keep  ");
}

TEST(FolderNames, OnlyTheStandardSubfoldersCount) {
  for (const char* name : {"Highlight cut", "Clips", "Stills"})
    EXPECT_TRUE(is_project_subfolder_name(name));
  for (const char* name : {"clips", "Highlight Cut", "Stills ", "Other", ""})
    EXPECT_FALSE(is_project_subfolder_name(name)) << name;
  EXPECT_EQ(default_extension(std::nullopt), "mp4");
  EXPECT_EQ(default_extension("mov"), "mov");
}

class FreeFolderNames : public TempEnvTest {};

TEST_F(FreeFolderNames, NumbersTheNameUntilNothingIsThere) {
  const fs::path parent = out();
  fs::create_directories(parent / "Trip");
  EXPECT_EQ(find_free_folder_name(parent, "Trip", std::nullopt), parent / "Trip (2)");
  write_file(parent / "Trip (2)", "a file counts too");
  fs::create_symlink(parent / "missing", parent / "Trip (3)");  // so does a dangling link
  EXPECT_EQ(find_free_folder_name(parent, "Trip", std::nullopt), parent / "Trip (4)");
  // The caller's own folder is free for it.
  auto own = resolved_path(parent / "Trip");
  ASSERT_TRUE(own);
  EXPECT_EQ(find_free_folder_name(parent, "Trip", own), parent / "Trip");
  EXPECT_EQ(find_free_folder_name(parent, "Beach", own), parent / "Beach");
}

}  // namespace
}  // namespace tovu::testing
