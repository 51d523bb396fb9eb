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

// settings.json as each level left it: level 0 as an early version wrote it (no level, fewer
// keys, the old clip-style values, the pace "standard" never offered as auto, the own key in
// the clear), and each later level as the steps up to it write it.
std::string saved_file(uint32_t level) {
  return read_file(fs::path(TOVU_SETTINGS_FIXTURES) / ("settings-level-" + std::to_string(level) +
                                                       ".json"));
}

constexpr const char* kKeyInTheClear = "sk-ant-api03-savedInTheClear0";

ino_t inode_of(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_ino;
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

TEST(SettingsSteps, EachTakesTheSavedFileOfTheLevelBeforeToItsOwn) {
  ASSERT_EQ(settings_steps().size(), kSettingsLevel);
  for (uint32_t level = 1; level <= kSettingsLevel; ++level) {
    FakeCredentialStore store;
    Settings settings = parse_settings(saved_file(level - 1));
    ASSERT_EQ(settings.settings_level, level - 1);
    ASSERT_TRUE(settings_steps()[level - 1].up(settings, store)) << level;
    settings.settings_level = level;
    EXPECT_EQ(settings_text(settings), saved_file(level)) << settings_steps()[level - 1].does;
  }
}

TEST(SettingsSteps, TheFirstRewritesTheOldValues) {
  FakeCredentialStore store;
  Settings s = parse_settings(saved_file(0));
  settings_steps()[0].up(s, store);
  EXPECT_EQ(s.clip_style.length, "90s");
  EXPECT_EQ(s.clip_style.format, "16:9");
  EXPECT_EQ(s.clip_style.captions, "plain");
  EXPECT_EQ(s.clip_style.caption_place, "lower");
  EXPECT_EQ(s.clip_style.language, "");
  EXPECT_EQ(s.default_pace, "auto");
  EXPECT_TRUE(s.pace_auto_offered);
  EXPECT_EQ(s.anthropic_api_key, kKeyInTheClear);  // the next step's
  EXPECT_TRUE(store.entries.empty());
}

TEST(SettingsSteps, TheSecondMovesTheKeyOnlyWhenTheStoreKeepsIt) {
  struct Case {
    const char* name;
    bool reachable, refuses;
    std::optional<std::string> read_back, held;
    bool done;
    std::optional<std::string> stored;  // the store's entry afterwards
  };
  for (const Case& c : std::vector<Case>{
           {"kept", true, false, std::nullopt, std::nullopt, true, kKeyInTheClear},
           {"unavailable", false, false, std::nullopt, std::nullopt, false, std::nullopt},
           {"refused", true, true, std::nullopt, std::nullopt, false, std::nullopt},
           {"mangled", true, false, "sk-ant-mangled", std::nullopt, false, kKeyInTheClear},
           // The store's own key has always come first: it stays, the file's goes.
           {"held", true, false, std::nullopt, "sk-ant-already", true, "sk-ant-already"}}) {
    FakeCredentialStore store;
    store.reachable = c.reachable;
    store.refuses = c.refuses;
    store.read_back = c.read_back;
    if (c.held) store.entries[kAnthropicKeyEntry] = *c.held;
    Settings s = parse_settings(saved_file(1));
    EXPECT_EQ(settings_steps()[1].up(s, store), c.done) << c.name;
    EXPECT_EQ(s.anthropic_api_key, c.done ? "" : kKeyInTheClear) << c.name;
    auto it = store.entries.find(kAnthropicKeyEntry);
    EXPECT_EQ(it == store.entries.end() ? std::nullopt : std::optional(it->second), c.stored)
        << c.name;
  }
  // Without a key in the file there is nothing to move, whatever the store.
  FakeCredentialStore unavailable;
  unavailable.reachable = false;
  Settings none = parse_settings(saved_file(2));
  EXPECT_TRUE(settings_steps()[1].up(none, unavailable));
}

TEST_F(SettingsMigrations, AnOldFileIsBroughtUpToDateOnceAndSavedOnce) {
  write_file(file(), saved_file(0));
  EXPECT_EQ(bring_settings_up_to_date(store_), kSettingsLevel);
  EXPECT_EQ(read_file(file()), saved_file(kSettingsLevel));
  EXPECT_EQ(store_.entries[kAnthropicKeyEntry], kKeyInTheClear);
  // Up to date: not written again.
  ino_t written = inode_of(file());
  EXPECT_EQ(bring_settings_up_to_date(store_), kSettingsLevel);
  EXPECT_EQ(inode_of(file()), written);
  // A later "standard" pace or old clip length chosen by hand is not undone by a later start.
  change_settings([](Settings& s) { s.default_pace = "standard"; });
  bring_settings_up_to_date(store_);
  EXPECT_EQ(load_settings().default_pace, "standard");
}

TEST_F(SettingsMigrations, AStepThatCannotBeDoneNowWaitsForTheNextStart) {
  write_file(file(), saved_file(0));
  store_.reachable = false;
  EXPECT_EQ(bring_settings_up_to_date(store_), 1u);
  EXPECT_EQ(read_file(file()), saved_file(1));
  // Meanwhile the key in the file is still the user's key.
  EXPECT_EQ(resolve_anthropic_key(store_)->key, kKeyInTheClear);
  store_.reachable = true;
  EXPECT_EQ(bring_settings_up_to_date(store_), 2u);
  EXPECT_EQ(read_file(file()), saved_file(2));
}

TEST_F(SettingsMigrations, NewerMissingAndUnreadableFilesAreLeftAlone) {
  EXPECT_EQ(bring_settings_up_to_date(store_), std::nullopt);
  EXPECT_FALSE(fs::exists(work()));  // nothing made where there was nothing
  struct Case {
    std::string content;
    std::optional<uint32_t> level;
  };
  for (const Case& c : std::vector<Case>{
           {R"({"default_pace": "standard", "settings_level": 3})", 3},
           {R"({"default_pace": "standard", "settings_level": 3, "later": [1]})", 3},
           {R"({"default_pace": "standard", "settings_level": -1})", std::nullopt},
           {R"({"clip_style": {"length": "short"}, "onboar)", std::nullopt}}) {
    const std::string& content = c.content;
    write_file(file(), content);
    EXPECT_EQ(bring_settings_up_to_date(store_), c.level) << content;
    EXPECT_EQ(read_file(file()), content);
    EXPECT_FALSE(fs::exists(work() / "settings.json.lock")) << content;
  }
}

// Commands only read: an old file stays exactly as it is until start-up brings it up to date.
TEST_F(SettingsMigrations, ReadingLeavesAnOldFileByteForByte) {
  write_file(file(), saved_file(0));
  Settings lenient = load_settings();
  Settings strict = load_settings_strict();
  EXPECT_EQ(lenient.settings_level, 0u);
  EXPECT_EQ(strict.clip_style.length, "long");
  EXPECT_EQ(load_settings_view(store_).default_pace, "standard");
  EXPECT_EQ(resolve_anthropic_key(store_)->source, "settings");
  EXPECT_EQ(resolve_engine_ai_credentials(store_)->secret, kKeyInTheClear);
  EXPECT_EQ(read_file(file()), saved_file(0));
  EXPECT_TRUE(store_.entries.empty());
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
