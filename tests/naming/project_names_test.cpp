// Project folder names: what a typed name becomes, which subfolders count, and free names.
#include "naming/project_names.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "lib/paths.hpp"
#include "lib/unique_fd.hpp"
#include "naming/folder_name.hpp"
#include "support/db_fixture.hpp"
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
  // At most 120 characters, and as many bytes as a drive allows with room for the names a
  // job makes around them, cut at a character's edge.
  auto repeated = [](const std::string& one, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += one;
    return text;
  };
  EXPECT_EQ(folder_safe_name(repeated("é", 130)), repeated("é", 95));
  EXPECT_EQ(folder_safe_name(repeated("\u6d77", 80)), repeated("\u6d77", 63));
  EXPECT_EQ(folder_safe_name(repeated("\u6d77", 80), 16), repeated("\u6d77", 5));
  EXPECT_EQ(folder_safe_name("ab " + repeated("\u6d77", 8), 4), "ab");
  EXPECT_EQ(kNameBytes + kNameRoom, 255u);
  TempDir dir;
  UniqueFd folder(::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  EXPECT_EQ(name_bytes_allowed(folder.get()), kNameBytes);
}

// Only the stem is cut: the number Tovu gave a folder and the time a clip adds stay whole.
TEST(FolderNames, OnlyTheStemOfANameTovuMakesIsCut) {
  auto repeated = [](const std::string& one, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += one;
    return text;
  };
  struct Case {
    std::string name, kept_end, made;
  };
  const std::string sea = "\u6d77";
  const std::vector<Case> cases = {
      {repeated(sea, 80), " 00-12", repeated(sea, 63) + " 00-12"},
      {repeated(sea, 63) + " (2)", " 00-12", repeated(sea, 63) + " (2) 00-12"},
      {repeated(sea, 80) + " (2)", "", repeated(sea, 63) + " (2)"},
      {std::string(200, 'a'), " 01-05", std::string(120, 'a') + " 01-05"},
      {std::string(200, 'a') + " (12)", "", std::string(120, 'a') + " (12)"},
      {"talk (3)", " 00-07", "talk (3) 00-07"},
      {"talk", "", "talk"},
      {"a (2)", "", "a (2)"},
      {"a  (2)", "", "a  (2)"},
      {"talk (x2)", "", "talk (x2)"},
      {"talk ()", "", "talk ()"},
      // A pasted name of any length is cut, never matched whole against a pattern.
      {std::string(100000, 'a'), "", std::string(120, 'a')},
      {repeated("\u00fc", 20000), "", repeated("\u00fc", 95)},
      {std::string(100000, 'a') + " (7)", "", std::string(120, 'a') + " (7)"},
      {std::string(100000, ')'), "", std::string(120, ')')},
      // A run of digits longer than any number Tovu gives is the user's, cut with the stem.
      {"a (" + std::string(300, '1') + ")", "", "a (" + std::string(117, '1')},
      {std::string(200, 'a') + " (" + std::string(100, '9') + ")", "", std::string(120, 'a')},
      {"a (123456789)", "", "a (123456789)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(folder_safe_name(c.name, kNameBytes, c.kept_end), c.made) << c.name.substr(0, 40);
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

// A folder holding another video's saved clips is that video's, as one its live runs name:
// for the app's renames and the engine's makes alike. Only a clips file of the work folder
// counts (not one a deletion set aside), and the video's own clips leave the name to it.
TEST_F(FreeFolderNames, AnotherVideosSavedClipsTakeTheFoldersName) {
  TestDb data(work());
  const std::string clip = (out() / "IMG_0001" / "Clips" / "IMG_0001 00-05.mp4").string();
  const fs::path clips_file = work() / "clips" / (std::string(kVideoA) + ".json");
  write_file(clips_file, R"({"file_hash":")" + std::string(kVideoA) +
                             R"(","clips":[{"start_s":5,"end_s":9,"saved":{"path":")" + clip +
                             R"(","captions":null}}]})");
  fs::create_directories(out() / "IMG_0001" / "Clips");
  UniqueFd parent(::open(out().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(parent);
  auto named = [&](const std::string& name, const char* hash) {
    return named_by_another_project(data.db(), parent.get(), out(), name, hash, "{}");
  };
  EXPECT_TRUE(named("IMG_0001", kVideoB));
  EXPECT_FALSE(named("IMG_0001", kVideoA));
  EXPECT_FALSE(named("IMG_0001 (2)", kVideoB));
  fs::create_directories(work() / "clips" / "deleted");
  fs::rename(clips_file, work() / "clips" / "deleted" / clips_file.filename());
  EXPECT_FALSE(named("IMG_0001", kVideoB));
}

}  // namespace
}  // namespace tovu::testing
