/*
 * Checks the settings file from text to disk: the exact JSON written, the rules for reading it
 * back, and how it is loaded, saved and changed. `parse_settings` and `settings_text` work on text
 * alone, while the loaders, `save_settings` and `change_settings` use `settings.json` in the work
 * folder, which the fixture keeps temporary. The lenient loader answers unreadable content with
 * defaults and the strict one throws. The last tests run overlapping changes from threads and
 * processes, where a lost update shows up as a missing entry.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "command/command.hpp"
#include "settings/settings_file.hpp"
#include "support/temp_env.hpp"

namespace tovu {
namespace {

namespace fs = std::filesystem;

using testing::read_file;
using testing::write_file;

class SettingsFile : public testing::TempEnvTest {
 protected:
  fs::path file() const { return work() / "settings.json"; }
  // Gives the strict loader's message, or an empty string when it loads without an error, so
  // comparing the result with a sentence also fails if nothing was thrown.
  std::string strict_error() {
    try {
      load_settings_strict();
    } catch (const CommandError& e) {
      return e.what();
    }
    return "";
  }
};

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  // Keeps only the permission bits, as `st_mode` also holds the file type; a private folder then
  // compares equal to 0700.
  return st.st_mode & 0777;
}

// The whole file as written: keys in declaration order, two-space indentation, numbers in
// their shortest form with a fraction, maps in byte order, no final line break.
TEST_F(SettingsFile, WritesTheExactText) {
  Settings s = default_settings();
  s.hidden_recents = {"bb"};
  s.forgotten["ff"] = Forgotten{7, -2, "2024-01-02T03:04:05+00:00", true};
  s.project_names["ab"] = ProjectName{"Trip", "Trip 2"};
  s.advanced.lead_in = 2.0;
  s.advanced.fade_length = 0.25;
  s.clip_style.end_text = "Say \"hi\"\n";
  BrandKit kit;
  kit.id = "k1";
  kit.name = "Kit";
  s.brand_kits.push_back(kit);
  // Put in as b, a and expected as a, b, which shows that the order of insertion does not reach
  // the file.
  s.project_kits = {{"b", "k1"}, {"a", "k1"}};
  s.project_styles["Z"].broll = true;
  s.project_styles["A"].hook = false;
  s.project_styles["A"].hook_place = "middle";
  s.project_styles["A"].punch_ins = true;
  // A style with nothing set is still written, as `{}`. Its unset fields are left out, whereas an
  // unset `lead_out` under `advanced` is written as null.
  s.project_styles["B"] = ProjectStyle{};
  // In a raw string the backslashes are literal, so `\n` in `end_text` is the two-character JSON
  // escape and not a line break. Project styles spell their keys `hookPlace` and `punchIns`, while
  // `clip_style` uses `hook_place` and `punch_ins`.
  const char* expected = R"({
  "anthropic_api_key": "",
  "use_api": true,
  "claude_rank": false,
  "show_recents": true,
  "hidden_recents": [
    "bb"
  ],
  "forgotten": {
    "ff": {
      "runs_through": 7,
      "labels_through": -2,
      "at": "2024-01-02T03:04:05+00:00",
      "set_up_again": true
    }
  },
  "project_names": {
    "ab": {
      "name": "Trip",
      "folder": "Trip 2"
    }
  },
  "hwaccel": true,
  "make_ahead": true,
  "tighten_clips": false,
  "seen_version": "",
  "output_dir": "",
  "advanced": {
    "format": "source",
    "quality": "high",
    "size": "source",
    "captions": false,
    "sound": "keep",
    "lead_in": 2.0,
    "lead_out": null,
    "fade_length": 0.25,
    "picky": "balanced",
    "vary": true,
    "featuring": "only"
  },
  "default_output": "both",
  "default_length": "auto",
  "default_stills": 12,
  "default_preset": "action",
  "default_pace": "auto",
  "pace_auto_offered": true,
  "default_joins": "fade",
  "default_moments": "auto",
  "default_mode": "highlights",
  "onboarded": false,
  "transcribe": false,
  "clip_style": {
    "length": "auto",
    "format": "9:16",
    "frame": "follow",
    "captions": "bold",
    "highlight": "yellow",
    "caption_size": "m",
    "caption_place": "lower",
    "punch_ins": true,
    "editor_files": false,
    "broll": false,
    "hook": true,
    "hook_place": "top",
    "progress_bar": false,
    "logo": "",
    "logo_corner": "bottom-right",
    "logo_size": "m",
    "end_card": "none",
    "end_text": "Say \"hi\"\n",
    "language": "",
    "brand": true
  },
  "brand_kits": [
    {
      "id": "k1",
      "name": "Kit",
      "caption_size": "",
      "caption_place": "",
      "logo": "",
      "logo_corner": "",
      "logo_size": "",
      "end_card": "",
      "end_text": "",
      "highlight": "",
      "progress_bar": false
    }
  ],
  "brand_kit_name": "",
  "project_kits": {
    "a": "k1",
    "b": "k1"
  },
  "project_styles": {
    "A": {
      "hook": false,
      "hookPlace": "middle",
      "punchIns": true
    },
    "B": {},
    "Z": {
      "broll": true
    }
  }
})";
  EXPECT_EQ(settings_text(s), expected);
  // Counts the top-level keys, so a new settings field has to be added both to the text above and
  // to this number.
  EXPECT_EQ(Json::parse(expected).size(), 29u);
  // What was written reads back to the same text.
  EXPECT_EQ(settings_text(parse_settings(expected)), expected);
}

TEST_F(SettingsFile, EmptyCollectionsAndNonFiniteNumbers) {
  Settings s = default_settings();
  // JSON has no infinity, so it is written as null, the same as an unset value, and would read
  // back as unset.
  s.advanced.lead_out = std::numeric_limits<double>::infinity();
  std::string text = settings_text(s);
  EXPECT_NE(text.find("\"hidden_recents\": [],"), std::string::npos);
  EXPECT_NE(text.find("\"forgotten\": {},"), std::string::npos);
  EXPECT_NE(text.find("\"lead_out\": null,"), std::string::npos);
}

// A missing file is not an error even for the strict loader. It gives a new user's values, with
// `onboarded` false and joins "fade", whereas a file that merely lacks those keys gives true and
// "cut".
TEST_F(SettingsFile, AbsentKeysAndRecordDefaultsDiffer) {
  // No file: the record default.
  Settings none = load_settings_strict();
  EXPECT_FALSE(none.onboarded);
  EXPECT_EQ(none.default_joins, "fade");
  EXPECT_TRUE(none.pace_auto_offered);
  EXPECT_EQ(none.default_stills, 12u);
  // An empty object: three fields read differently when absent, and the one-time pace move
  // sets the fourth.
  write_file(file(), "{}\n");
  for (const Settings& s : {load_settings(), load_settings_strict()}) {
    EXPECT_TRUE(s.onboarded);
    EXPECT_EQ(s.default_joins, "cut");
    EXPECT_TRUE(s.pace_auto_offered);
    EXPECT_EQ(s.default_stills, 12u);
  }
}

// A repeated key in a map such as `forgotten` replaces the earlier entry, whereas a repeated field
// of a record is refused (see the `repeated` cases below). Unknown keys are skipped at any depth
// shown here, and are gone once the settings are written again.
TEST_F(SettingsFile, ReadsNestedRecordsByTheirRules) {
  Settings s = parse_settings(R"({
    "forgotten": {"h": {"runs_through": 9}, "h": {"labels_through": 4}, "g": {"runs_through": -5}},
    "project_names": {"p": {}},
    "project_styles": {"x": {"hook": true}, "x": {"broll": false, "hook_place": "top"}},
    "clip_style": {"hookPlace": "middle", "hook_place": "middle", "unknown": {"a": [1, {}]}},
    "advanced": {"lead_in": null, "lead_out": 3},
    "default_stills": 4294967295, "extra": {"nested": true}})");
  // The sizes are checked before the lookups because `[]` adds an entry for a key that is not
  // there.
  ASSERT_EQ(s.forgotten.size(), 2u);
  EXPECT_EQ(s.forgotten["h"].runs_through, 0);  // the later entry replaced the earlier whole
  EXPECT_EQ(s.forgotten["h"].labels_through, 4);
  EXPECT_EQ(s.forgotten["g"].runs_through, -5);
  EXPECT_EQ(s.forgotten.begin()->first, "g");
  EXPECT_EQ(s.project_names["p"].name, "");
  ASSERT_EQ(s.project_styles.size(), 1u);
  EXPECT_FALSE(s.project_styles["x"].hook.has_value());
  EXPECT_EQ(s.project_styles["x"].broll, false);
  EXPECT_FALSE(s.project_styles["x"].hook_place.has_value());  // hook_place is not its key
  EXPECT_EQ(s.clip_style.hook_place, "middle");
  EXPECT_EQ(s.clip_style.length, "auto");
  EXPECT_FALSE(s.advanced.lead_in.has_value());
  // A whole number is accepted where a fraction is allowed. The reverse is refused: 3.0 for
  // `runs_through` is one of the unreadable cases.
  EXPECT_EQ(s.advanced.lead_out, 3.0);
  // The largest count that fits in 32 bits; one more, 4294967296, is refused below.
  EXPECT_EQ(s.default_stills, 4294967295u);
  EXPECT_EQ(settings_text(s).find("extra"), std::string::npos);
  // A document built in code holds small numbers as signed; they read the same.
  EXPECT_EQ(read_settings(Json{{"default_stills", 5}}).default_stills, 5u);
  // A negative count has to be refused here too, not wrapped round to a large unsigned number.
  EXPECT_THROW(read_settings(Json{{"default_stills", -5}}), RecordError);
}

// `content` is the tail of a file and not the whole of it: the test puts an opening brace and two
// valid fields in front. Two values are special: an empty one stands for an empty file, and "BOM"
// for a byte order mark followed by `{}`.
struct Unreadable {
  const char* name;
  std::string content;
};

class UnreadableFiles : public SettingsFile, public ::testing::WithParamInterface<Unreadable> {};

// The lenient loader falls back to the defaults; the strict one refuses with the sentence.
TEST_P(UnreadableFiles, LenientGivesDefaultsStrictRefuses) {
  std::string content = GetParam().content;
  // Both fields differ from the defaults, so a loader that kept what it had read before the error
  // would be caught. The tail `"use_api": null}` becomes a complete object whose only fault is the
  // null.
  content.insert(0, "{\"onboarded\": true, \"default_joins\": \"cut\", ");
  // Tests the parameter, since `content` already holds the prefix and is no longer empty.
  if (GetParam().content.empty()) content.clear();
  if (GetParam().content == "BOM") content = "\xEF\xBB\xBF{}";
  write_file(file(), content);
  Settings lenient = load_settings();
  EXPECT_FALSE(lenient.onboarded);
  EXPECT_EQ(lenient.default_joins, "fade");
  std::string error = strict_error();
  // `rfind` with position 0 can only match at the very start, so this is a prefix test; the reason
  // in the brackets is left open.
  EXPECT_EQ(error.rfind("Your settings file could not be read (", 0), 0u) << error;
  EXPECT_NE(error.find("), so it was left alone."), std::string::npos) << error;
  EXPECT_EQ(read_file(file()), content);
}

// Each name becomes part of a test's name, so it has to be unique and free of spaces and hyphens.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableFiles,
    ::testing::Values(Unreadable{"empty", ""}, Unreadable{"bom", "BOM"},
                      Unreadable{"truncated", "\"seen_version\": \"0.3"},
                      Unreadable{"trailing", "\"use_api\": true} x"},
                      Unreadable{"repeated", "\"use_api\": true, \"use_api\": true}"},
                      Unreadable{"repeated_nested",
                                 "\"advanced\": {\"vary\": true, \"vary\": false}}"},
                      Unreadable{"null_flag", "\"use_api\": null}"},
                      Unreadable{"negative_count", "\"default_stills\": -1}"},
                      Unreadable{"fraction_count", "\"default_stills\": 12.5}"},
                      Unreadable{"big_count", "\"default_stills\": 4294967296}"},
                      Unreadable{"float_id", "\"forgotten\": {\"h\": {\"runs_through\": 3.0}}}"},
                      Unreadable{"null_logo", "\"clip_style\": {\"logo\": null}}"},
                      Unreadable{"kit_flag", "\"brand_kits\": [{\"progress_bar\": 1}]}"},
                      Unreadable{"not_object", "\"advanced\": \"fast\"}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFile, RepeatedKeysAreNamed) {
  try {
    parse_settings(R"({"use_api": true, "use_api": true})");
    // Reached only if nothing was thrown; without it, accepting the repeated key would pass
    // unnoticed.
    FAIL();
  } catch (const SettingsParseError& e) {
    EXPECT_NE(std::string(e.what()).find("duplicate field `use_api`"), std::string::npos);
  }
  // A repeated key the record does not know is skipped like any unknown key.
  EXPECT_NO_THROW(parse_settings(R"({"x": 1, "x": 2})"));
  try {
    parse_settings("\"text\"");
    FAIL();
  } catch (const SettingsParseError& e) {
    EXPECT_NE(std::string(e.what()).find("struct Settings"), std::string::npos);
  }
}

TEST_F(SettingsFile, AFolderInPlaceOfTheFile) {
  // A folder at the file's path can be opened but not read as a file, so this reaches the read
  // error, whose sentence differs from the one for bad content.
  fs::create_directories(file());
  EXPECT_FALSE(load_settings().onboarded);
  EXPECT_EQ(strict_error(), "Your settings could not be read. (Is a directory)");
}

// Both loaders map the values of earlier versions; the file stays as it is
// (settings_migrations_test.cpp).
TEST_F(SettingsFile, LoadersMapEarlierValuesAndLeaveTheFile) {
  const std::string stored = R"({"clip_style": {"length": "long"}, "default_pace": "standard"})";
  write_file(file(), stored);
  for (const Settings& s : {load_settings(), load_settings_strict()}) {
    EXPECT_EQ(s.clip_style.length, "90s");
    EXPECT_EQ(s.default_pace, "auto");
  }
  // The new values exist only in memory; loading alone never rewrites the stored "long" and
  // "standard".
  EXPECT_EQ(read_file(file()), stored);
}

TEST_F(SettingsFile, SavesAtomicallyAndPrivately) {
  // Neither `new` nor `work` exists yet, so the save has to create both, and each is checked for
  // being private.
  fs::path deep = root() / "new" / "work";
  env_.set("TOVU_WORK_DIR", deep.string());
  save_settings(default_settings());
  EXPECT_EQ(mode_of(deep), 0700u);
  EXPECT_EQ(mode_of(root() / "new"), 0700u);
  EXPECT_EQ(mode_of(deep / "settings.json"), 0600u);
  // A file that was readable by others is replaced by a private one; no temporary is left.
  fs::permissions(deep / "settings.json", fs::perms(0644));
  // The old text ends in a line break and the saved text in `}`, so the last check below shows
  // that the content was replaced.
  write_file(deep / "settings.json", "{\"trailing\": 1}\n");
  save_settings(load_settings_strict());
  EXPECT_EQ(mode_of(deep / "settings.json"), 0600u);
  // Counts the folder's entries: only `settings.json` may be there, so a leftover temporary, or
  // any other file kept beside it, would make it 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(deep), fs::directory_iterator()), 1);
  EXPECT_EQ(read_file(deep / "settings.json").back(), '}');
}

TEST_F(SettingsFile, SaveFailureGivesTheSystemsText) {
  // A plain file stands where a parent folder is needed, so creating the work folder fails
  // whatever rights the user running the test has.
  write_file(root() / "plain", "x");
  env_.set("TOVU_WORK_DIR", (root() / "plain" / "work").string());
  try {
    save_settings(default_settings());
    FAIL();
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "Not a directory");
  }
}

// Writers that overlap never drop each other's change.
TEST_F(SettingsFile, OverlappingWritersKeepEveryChange) {
  std::vector<std::thread> writers;
  for (int i = 0; i < 16; ++i) {
    // `i` is captured by value because the loop moves on while the thread runs. Inside, capturing
    // by reference is enough, as `change_settings` runs its callback before it returns.
    writers.emplace_back([i] {
      for (int j = 0; j < 5; ++j) {
        change_settings([&](Settings& s) {
          s.hidden_recents.push_back(std::to_string(i) + "-" + std::to_string(j));
        });
      }
    });
  }
  for (auto& w : writers) w.join();
  // 16 writers with 5 changes each make 80 entries. Two writers starting from the same old file
  // would lose one; the order of the entries is not checked.
  EXPECT_EQ(load_settings_strict().hidden_recents.size(), 80u);
}

// Writers in other processes (another window, the command line) keep every change too.
TEST_F(SettingsFile, WritersInSeveralProcessesKeepEveryChange) {
  std::vector<pid_t> children;
  for (int i = 0; i < 10; ++i) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child must not return into the test. It catches every exception and leaves through
    // `_exit`, so the fixture's cleanup, which belongs to the parent, does not run in it. A lock
    // held only in memory would not help here, since each child has its own copy.
    if (pid == 0) {
      int status = 0;
      try {
        for (int j = 0; j < 10; ++j) {
          change_settings([&](Settings& s) {
            s.hidden_recents.push_back(std::to_string(i) + "-" + std::to_string(j));
          });
        }
      } catch (...) {
        status = 1;
      }
      ::_exit(status);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The exit status means something only after a normal exit, so a child ended by a signal fails
    // as well.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(load_settings_strict().hidden_recents.size(), 100u);
}

// The callback's exception passes through to the caller, and the save that would have created the
// file is skipped.
TEST_F(SettingsFile, AChangeThatGivesUpSavesNothing) {
  EXPECT_THROW(change_settings([](Settings&) { throw CommandError("no"); }), CommandError);
  EXPECT_FALSE(fs::exists(file()));
}

}  // namespace
}  // namespace tovu
