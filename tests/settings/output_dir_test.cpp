/*
 * Checks how the output folder is chosen and which folders count as the app's own.
 * `resolve_output_dir` takes no arguments, so the tests lay out its inputs in a temporary
 * environment: the `TOVU_OUTPUT_DIR` variable, the saved settings and the desktop's
 * `user-dirs.dirs` file. `is_own_folder` takes a path, but its answer also depends on `HOME`.
 */
#include <gtest/gtest.h>

#include "settings/output_dir.hpp"
#include "settings/settings_file.hpp"
#include "support/temp_env.hpp"

namespace tovu {
namespace {

namespace fs = std::filesystem;

using testing::write_file;

class OutputDir : public testing::TempEnvTest {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    env_.unset("TOVU_OUTPUT_DIR");
  }
  // The comment and the music entry come first, so a reader has to pass over both to find the line
  // under test.
  void user_dirs(const std::string& line) {
    write_file(home() / ".config" / "user-dirs.dirs",
               "# written by xdg-user-dirs-update\nXDG_MUSIC_DIR=\"$HOME/Music\"\n" + line + "\n");
  }
};

TEST_F(OutputDir, FirstRuleThatGivesAFolderWins) {
  struct Case {
    const char* name;
    std::optional<std::string> variable;
    std::string setting;
    std::string user_dirs;
    std::string expected;  // "~" stands for the home folder
  };
  // A blank variable or setting counts as unset, while one that is used is kept character for
  // character, so `/set/x ` keeps its last space. `Tovu` is added only to the XDG folder and to
  // the fallback.
  std::vector<Case> cases = {
      {"variable", "rel/out", "/set", "", "rel/out"},
      {"blank variable", "  ", "/set/x ", "", "/set/x "},
      {"setting", std::nullopt, "/set/x", "XDG_VIDEOS_DIR=\"$HOME/Films\"", "/set/x"},
      {"xdg under home", std::nullopt, " ", "XDG_VIDEOS_DIR=\"$HOME/Films\"", "~/Films/Tovu"},
      {"xdg absolute", std::nullopt, "", "XDG_VIDEOS_DIR=\"/data/My Videos\"",
       "/data/My Videos/Tovu"},
      {"xdg escaped", std::nullopt, "", "XDG_VIDEOS_DIR=\"$HOME/a\\\"b\"", "~/a\"b/Tovu"},
      {"xdg relative", std::nullopt, "", "XDG_VIDEOS_DIR=\"Videos2\"", "~/Videos/Tovu"},
      {"xdg switched off", std::nullopt, "", "XDG_VIDEOS_DIR=\"$HOME/\"", "~/Videos/Tovu"},
      {"xdg root", std::nullopt, "", "XDG_VIDEOS_DIR=\"/\"", "~/Videos/Tovu"},
      {"no xdg file", std::nullopt, "", "", "~/Videos/Tovu"},
  };
  for (const auto& c : cases) {
    if (c.variable) {
      env_.set("TOVU_OUTPUT_DIR", *c.variable);
    } else {
      env_.unset("TOVU_OUTPUT_DIR");
    }
    Settings s;
    s.output_dir = c.setting;
    save_settings(s);
    // The cases share one home folder, so the previous case's file has to go or "no xdg file"
    // would still find one.
    fs::remove(home() / ".config" / "user-dirs.dirs");
    if (!c.user_dirs.empty()) user_dirs(c.user_dirs);
    std::string expected = c.expected;
    if (expected[0] == '~') expected = home().string() + expected.substr(1);
    EXPECT_EQ(resolve_output_dir().string(), expected) << c.name;
  }
}

TEST_F(OutputDir, XdgConfigHomeIsHonoured) {
  env_.set("XDG_CONFIG_HOME", (root() / "cfg").string());
  write_file(root() / "cfg" / "user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/Clips\"\n");
  EXPECT_EQ(resolve_output_dir(), home() / "Clips" / "Tovu");
}

TEST_F(OutputDir, NoHomeFallsBackToTheWorkFolder) {
  env_.unset("HOME");
  EXPECT_EQ(resolve_output_dir(), work() / "out");
}

TEST_F(OutputDir, OwnFolderRule) {
  fs::create_directories(home() / "Videos");
  // The link's text differs from the home path, so it can only be refused by following it.
  fs::create_directory_symlink(home(), root() / "home-link");
  std::string h = home().string();
  struct Case {
    std::string path;
    bool own;
  };
  // Extra slashes do not add depth: `//srv//` is one level and refused, `/srv/tovu` is two and
  // accepted. Below a mounted disk more is needed, so `/mnt/disk/Tovu` is refused and
  // `/mnt/disk/Videos/Tovu` accepted.
  for (const Case& c : std::vector<Case>{{"/", false},
                                         {"/srv", false},
                                         {"/srv/", false},
                                         {"//srv//", false},
                                         {"relative/two/levels", false},
                                         {"/srv/tovu/not-there-yet", true},
                                         {"/srv/tovu", true},
                                         {"/mnt/disk", false},
                                         {"/mnt/disk/Tovu", false},
                                         {"/mnt/disk/Videos/Tovu", true},
                                         {"/media/ann/stick/Tovu", false},
                                         {h, false},
                                         {h + "/", false},
                                         {(root() / "home-link").string(), false},
                                         {h + "/Videos", true},
                                         {h + "/Videos/Tovu", true}}) {
    EXPECT_EQ(is_own_folder(c.path), c.own) << c.path;
  }
  // Without `HOME` there is no home folder to protect, so the path refused above now passes.
  env_.unset("HOME");
  EXPECT_TRUE(is_own_folder(h));
}

}  // namespace
}  // namespace tovu
