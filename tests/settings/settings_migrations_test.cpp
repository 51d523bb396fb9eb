#include "settings/settings_migrations.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fake_credentials.hpp"
#include "settings/keys.hpp"
#include "settings/settings_file.hpp"
#include "settings/settings_view.hpp"
#include "support/temp_env.hpp"

namespace tovu {
namespace {

namespace fs = std::filesystem;
using testing::FakeCredentialStore;
using testing::read_file;
using testing::write_file;

// settings.json in each form earlier versions left it, and what the next save writes of it:
// - early: fewer keys, the old clip-style values, the pace "standard" never offered as auto,
//   the own key in the clear;
// - with-level: as the last versions wrote it, with a `settings_level` key of their own.
std::string saved(const std::string& name) {
  return read_file(fs::path(TOVU_SETTINGS_FIXTURES) / (name + ".json"));
}
const char* const kEarlierForms[] = {"settings-early", "settings-with-level"};

constexpr const char* kKeyInTheClear = "sk-ant-api03-savedInTheClear0";

struct FileStamp {
  ino_t inode;
  timespec modified;
  bool operator==(const FileStamp& o) const {
    return inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
  }
};
FileStamp stamp_of(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return {st.st_ino, st.st_mtim};
}

class SettingsMigrations : public testing::TempEnvTest {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    env_.unset("ANTHROPIC_API_KEY");
  }
  fs::path file() const { return work() / "settings.json"; }
  FakeCredentialStore store_;
};

TEST(SettingsSteps, EachIsSafeToRunAgainOnEveryEarlierForm) {
  for (const char* form : kEarlierForms) {
    for (const SettingsStep& step : settings_steps()) {
      Settings once = parse_settings(saved(form));
      step.apply(once);
      Settings twice = once;
      step.apply(twice);
      EXPECT_EQ(settings_text(twice), settings_text(once)) << form << ": " << step.does;
    }
  }
}

TEST(SettingsSteps, EachChangesOnlyItsOwnValues) {
  Settings early = parse_settings(saved("settings-early"));
  Settings styled = early;
  settings_steps()[0].apply(styled);
  EXPECT_EQ(styled.clip_style.length, "90s");
  EXPECT_EQ(styled.clip_style.format, "16:9");
  EXPECT_EQ(styled.clip_style.captions, "plain");
  EXPECT_EQ(styled.clip_style.caption_place, "lower");
  EXPECT_EQ(styled.clip_style.language, "");
  EXPECT_EQ(styled.default_pace, "standard");
  EXPECT_FALSE(styled.pace_auto_offered);

  Settings paced = early;
  settings_steps()[1].apply(paced);
  EXPECT_EQ(paced.default_pace, "auto");
  EXPECT_TRUE(paced.pace_auto_offered);
  EXPECT_EQ(paced.clip_style.length, "long");
  EXPECT_EQ(paced.anthropic_api_key, kKeyInTheClear);
}

// Every load maps the earlier values in memory; the file keeps its bytes until a command that
// changes the settings saves, and then holds the record's 29 keys in the writer's form.
TEST_F(SettingsMigrations, EachEarlierFormIsMappedAtEveryLoadAndSavedInTheWritersForm) {
  for (const char* form : kEarlierForms) {
    write_file(file(), saved(form));
    FileStamp before = stamp_of(file());
    for (const Settings& loaded : {load_settings(), load_settings_strict()}) {
      EXPECT_EQ(loaded.clip_style.length, "90s") << form;
      EXPECT_EQ(loaded.clip_style.format, "16:9") << form;
      EXPECT_EQ(loaded.default_pace, "auto") << form;
      EXPECT_TRUE(loaded.pace_auto_offered) << form;
    }
    EXPECT_EQ(read_file(file()), saved(form)) << form;
    EXPECT_TRUE(stamp_of(file()) == before) << form;

    save_settings(load_settings_strict());
    EXPECT_EQ(read_file(file()), saved(std::string(form) + "-saved")) << form;
  }
}

TEST_F(SettingsMigrations, TheSettingsViewWritesNothingWhenNoKeyIsLeftInTheFile) {
  write_file(file(), saved("settings-with-level"));
  FileStamp before = stamp_of(file());
  EXPECT_EQ(load_settings_view(store_).default_pace, "auto");
  EXPECT_EQ(read_file(file()), saved("settings-with-level"));
  EXPECT_TRUE(stamp_of(file()) == before);
  EXPECT_FALSE(fs::exists(work() / "settings.json.lock"));
}

TEST_F(SettingsMigrations, AStandardPaceIsOfferedAsAutoUntilSavedThenKeptWhenChosen) {
  write_file(file(), R"({"default_pace": "standard"})");
  EXPECT_EQ(load_settings().default_pace, "auto");
  EXPECT_EQ(load_settings().default_pace, "auto");  // every load, while unsaved
  EXPECT_EQ(read_file(file()), R"({"default_pace": "standard"})");
  change_settings([](Settings&) {});
  Settings stored = parse_settings(read_file(file()));
  EXPECT_EQ(stored.default_pace, "auto");
  EXPECT_TRUE(stored.pace_auto_offered);
  change_settings([](Settings& s) { s.default_pace = "standard"; });
  EXPECT_EQ(load_settings().default_pace, "standard");
}

// A key an earlier version kept in the clear moves into the store the first time the user's
// key is looked for, and leaves the file only once the store gives it back unchanged.
TEST_F(SettingsMigrations, AKeyInTheFileMovesToTheStoreWhenLookedFor) {
  struct Case {
    const char* name;
    bool reachable, refuses;
    std::optional<std::string> read_back;
    bool moved;
  };
  for (const Case& c : std::vector<Case>{{"kept", true, false, std::nullopt, true},
                                         {"unavailable", false, false, std::nullopt, false},
                                         {"refused", true, true, std::nullopt, false},
                                         {"mangled", true, false, "sk-ant-mangled", false}}) {
    FakeCredentialStore store;
    store.reachable = c.reachable;
    store.refuses = c.refuses;
    store.read_back = c.read_back;
    write_file(file(), saved("settings-early"));
    auto own = resolve_anthropic_key(store);
    ASSERT_TRUE(own) << c.name;
    EXPECT_EQ(own->key, kKeyInTheClear) << c.name;  // used whatever the move achieved
    EXPECT_EQ(own->source, "settings") << c.name;
    if (c.moved) {
      EXPECT_EQ(store.entries[kAnthropicKeyEntry], kKeyInTheClear) << c.name;
      Settings stored = parse_settings(read_file(file()));
      EXPECT_EQ(stored.anthropic_api_key, "") << c.name;
      EXPECT_EQ(stored.clip_style.length, "90s") << c.name;  // saved as loaded: mapped
    } else {
      EXPECT_EQ(read_file(file()), saved("settings-early")) << c.name;
    }
  }
}

TEST(StyleMigration, Table) {
  struct Case {
    std::string field, stored, becomes;
  };
  for (const Case& c : std::vector<Case>{{"length", "short", "60s"},
                                         {"length", "medium", "90s"},
                                         {"length", "any", "90s"},
                                         {"length", "Long", "Long"},
                                         {"length", "30s", "30s"},
                                         {"format", "Source", "Source"},
                                         {"caption_place", "top", "middle"},
                                         {"caption_place", "middle", "middle"}}) {
    ClipStyle style;
    std::string& field = c.field == "length"   ? style.length
                         : c.field == "format" ? style.format
                                               : style.caption_place;
    field = c.stored;
    migrate_legacy_style_values(style);
    EXPECT_EQ(field, c.becomes) << c.field << " " << c.stored;
  }
}

TEST(PaceMigration, OnlyOnceAndOnlyStandard) {
  struct Case {
    bool offered;
    std::string pace, becomes;
  };
  for (const Case& c : std::vector<Case>{
           {false, "standard", "auto"}, {false, "fast", "fast"}, {true, "standard", "standard"}}) {
    Settings s;
    s.pace_auto_offered = c.offered;
    s.default_pace = c.pace;
    migrate_pace_once(s);
    EXPECT_EQ(s.default_pace, c.becomes);
    EXPECT_TRUE(s.pace_auto_offered);
  }
}

}  // namespace
}  // namespace tovu
