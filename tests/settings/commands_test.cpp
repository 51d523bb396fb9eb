/*
 * Checks the settings commands in two ways: inside the test process through the dispatcher, and by
 * running the desktop program's "call" as a separate process. Tests change settings with a
 * command, then compare up to three things: the view answered, the settings loaded again, and the
 * raw text of settings.json in a temporary work folder. Comparing the raw text matters because
 * loading brings old values up to date, so a view alone can't tell what was stored. The in-process
 * tests also record which folders and files were granted, and the command-line tests check exit
 * status, output and error text.
 */
#include <gtest/gtest.h>

#include <future>


#include "command/app.hpp"
#include "lib/contract.hpp"
#include "settings/commands.hpp"
#include "settings/settings_file.hpp"
#include "support/fuse_mount.hpp"
#include "support/recording_grants.hpp"
#include "support/temp_env.hpp"

namespace tovu {
namespace {

namespace fs = std::filesystem;

using testing::read_file;
using testing::run_process;
using testing::write_file;

using testing::RecordingGrants;

// view() is for calls that must succeed and error() for calls that must be refused, so each states
// its expectation and hands back only the part worth comparing.
class SettingsCommands : public testing::TempEnvTest {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    // The app and the fixture share one recorder, so a test can read what the commands granted. It
    // is put in place before any command can run.
    app_.grants = grants_;
    register_settings_commands(app_.dispatcher);
  }
  Answer call(const std::string& name, const std::string& args) {
    const CommandDef* def = app_.dispatcher.find(name);
    EXPECT_NE(def, nullptr) << name;
    CallContext context{app_, nullptr, nullptr, name};
    return run_command(*def, context, Json::parse(args));
  }
  Json view(const std::string& name, const std::string& args) {
    Answer a = call(name, args);
    EXPECT_TRUE(a.ok) << name << " " << args << ": " << a.error;
    return a.reply.json;
  }
  std::string error(const std::string& name, const std::string& args) {
    Answer a = call(name, args);
    EXPECT_FALSE(a.ok) << name << " " << args;
    return a.error;
  }
  fs::path file() const { return work() / "settings.json"; }

  App app_;
  std::shared_ptr<RecordingGrants> grants_ = std::make_shared<RecordingGrants>();
};

constexpr const char* kNotOwn =
    "Pick a folder of its own for Tovu's videos, not a whole drive or your home folder.";

TEST_F(SettingsCommands, PreferencesRefusals) {
  std::string h = home().string();
  for (const std::string& folder :
       {std::string("/"), std::string("/srv"), std::string("rel/a/b"), h, h + "/"}) {
    // The useApi sent along is valid by itself, so the missing file shows that one refused field
    // holds back the whole change.
    EXPECT_EQ(error("set_preferences", Json{{"outputDir", folder}, {"useApi", false}}.dump()),
              kNotOwn)
        << folder;
    EXPECT_FALSE(fs::exists(file())) << folder;
  }
  // Refused by the argument reading before anything is read or written.
  for (const char* args :
       {R"({"defaultStills": -1})", R"({"defaultStills": 1.5})", R"({"defaultStills": 4294967296})",
        R"({"onboarded": "yes"})", R"({"seenVersion": {}})"}) {
    // The number of stills must be whole, not negative and within 32 bits: 4294967296 is 2^32, one
    // more than fits.
    EXPECT_FALSE(error("set_preferences", args).empty()) << args;
    EXPECT_FALSE(fs::exists(file())) << args;
  }
}

// The output folder is judged and granted by where it leads, and must be a folder.
TEST_F(SettingsCommands, OutputFolderIsJudgedAndGrantedWhereItLeads) {
  fs::create_directories(root() / "media" / "Tovu");
  fs::create_directory_symlink("/", root() / "to-root");
  fs::create_directory_symlink(root() / "media" / "Tovu", root() / "to-media");
  // The first three lead to "/" or to /etc by a link or by "..", so judging the text alone would
  // miss them. The last two exist but are not folders. No grant may be left behind by a refused
  // choice.
  for (const std::string& folder : {(root() / "to-root").string(), std::string("/usr/../etc"),
                                    (root() / "to-root" / "etc").string(),
                                    std::string("/etc/passwd"), std::string("/dev/zero")}) {
    EXPECT_EQ(error("set_preferences", Json{{"outputDir", folder}}.dump()), kNotOwn) << folder;
    EXPECT_TRUE(grants_->trees.empty()) << folder;
  }
  // Unset so that the folder chosen here is the one resolved, not the one the environment names.
  env_.unset("TOVU_OUTPUT_DIR");
  view("set_preferences", Json{{"outputDir", (root() / "to-media").string()}}.dump());
  // Handed on as chosen: the window's grants walk it to where it leads, following the user's own
  // link and no link another account could have put (tests/shell/local_files_test.cpp).
  EXPECT_EQ(grants_->trees, std::set<std::string>{(root() / "to-media").string()});
}

TEST_F(SettingsCommands, PreferencesApplyTheirRules) {
  // Both values differ from the defaults "fade" and "highlights", so the checks below can tell a
  // value that was kept from one that was reset.
  view("set_preferences", R"({"defaultJoins": "cut", "defaultMode": "creator"})");
  // Each field has its own rule. The version is trimmed, but the length is stored with its spaces.
  // "Fade" and "Highlights" don't match in case and are ignored, which leaves "cut" and "creator".
  // A null changes nothing, a stills count of 0 is a real value, and a blank folder is stored as
  // empty.
  Json v = view("set_preferences", R"({"seenVersion": " 0.3.8\n", "defaultLength": " 60 ",
      "defaultJoins": "Fade", "defaultMode": "Highlights", "defaultStills": 0, "useApi": null,
      "outputDir": "  ", "hwaccel": false})");
  Settings s = load_settings_strict();
  EXPECT_EQ(s.seen_version, "0.3.8");
  EXPECT_EQ(s.default_length, " 60 ");
  EXPECT_EQ(s.default_joins, "cut");
  EXPECT_EQ(s.default_mode, "creator");
  EXPECT_EQ(s.default_stills, 0u);
  EXPECT_TRUE(s.use_api);
  EXPECT_FALSE(s.hwaccel);
  EXPECT_EQ(s.output_dir, "");
  EXPECT_EQ(v["default_stills"], 0);
  // An outputDir given (even blank) grants the output folder as resolved.
  EXPECT_TRUE(grants_->trees.count(out().string()));

  fs::path chosen = root() / "media" / "Tovu";
  env_.unset("TOVU_OUTPUT_DIR");
  // Spaces around the folder are dropped before it is stored, answered and granted.
  v = view("set_preferences", Json{{"outputDir", " " + chosen.string() + " "}}.dump());
  EXPECT_EQ(v["output_dir"], chosen.string());
  EXPECT_EQ(load_settings().output_dir, chosen.string());
  EXPECT_TRUE(grants_->trees.count(chosen.string()));
}

// An output folder picked on a drive that has stopped answering is judged before the settings
// are taken for the change: every other change of the settings goes on meanwhile.
TEST_F(SettingsCommands, AnOutputFolderOnAStuckDriveHoldsUpNoOtherChange) {
  for (const std::string kind : {"bindfs", "exfat"}) {
    SCOPED_TRACE(kind);
    const fs::path at = root() / ("stick-" + kind);
    std::string why;
    auto drive = testing::StoppableDrive::of_kind(kind, at, why, true);
    // Skipping returns from the whole test, so a kind that can't be set up here also ends the loop
    // for the kinds after it.
    if (!drive) GTEST_SKIP() << why;
    fs::create_directories(at / "Tovu");
    // Stopped only once the folder exists, since creating it needs the drive to answer.
    drive->stop();
    auto picked = std::async(std::launch::async, [&] {
      return call("set_preferences", Json{{"outputDir", (at / "Tovu").string()}}.dump());
    });
    // The second change must start only when the first is really stuck on the drive. Otherwise it
    // could finish before the first had begun and prove nothing.
    const bool asked = testing::a_thread_waits_on_a_drive(std::chrono::seconds(30));
    auto other = std::async(std::launch::async,
                            [&] { return call("set_preferences", R"({"showRecents": false})"); });
    // Measured while the drive is still stopped, because after the resume even a change that had
    // been held up would finish.
    const bool answered = other.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // This comes before any check that can leave the test. The futures come from std::async and
    // wait for their threads when destroyed, so returning early with the drive stopped would hang.
    drive->resume();
    ASSERT_TRUE(asked) << "nothing asked the drive";
    EXPECT_TRUE(answered) << "another change waited for the drive";
    EXPECT_TRUE(other.get().ok);
    EXPECT_TRUE(picked.get().ok);
    // Both changes must survive. The folder is saved after the other change, so it has to be
    // applied to the settings as they are by then; a copy read before the wait would turn
    // show_recents back on.
    EXPECT_EQ(load_settings().output_dir, (at / "Tovu").string());
    EXPECT_FALSE(load_settings().show_recents);
  }
}

// Early versions' values are stored as they arrive; each load brings them up to date, so the
// view answered shows today's values while the file keeps what was sent.
TEST_F(SettingsCommands, AClipStyleIsStoredAsSentAndAnsweredUpToDate) {
  Json v = view("set_clip_style",
                R"({"style":{"length":"short","format":"source","captions":"subtitle",)"
                R"("caption_place":"top"}})");
  ClipStyle sent;
  sent.length = "short";
  sent.format = "source";
  sent.captions = "subtitle";
  sent.caption_place = "top";
  const std::string text = read_file(file());
  // The file must hold the old values as sent, with the fields that were not sent filled in from
  // the defaults.
  EXPECT_EQ(Json::parse(text)["clip_style"], write_record(sent)) << text;
  EXPECT_NE(text.find("\"length\": \"short\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"caption_place\": \"top\""), std::string::npos) << text;

  // The same style after the mapping done on loading: "short" becomes "60s", "source" the wide
  // shape, "subtitle" becomes "plain" and "top" becomes "middle".
  ClipStyle today = sent;
  today.length = "60s";
  today.format = words().shapes.wide.value;
  today.captions = "plain";
  today.caption_place = "middle";
  EXPECT_EQ(v["clip_style"], write_record(today));
  EXPECT_EQ(write_record(load_settings_strict().clip_style), write_record(today));
  // A read leaves the file as it was.
  EXPECT_EQ(read_file(file()), text);
}

TEST_F(SettingsCommands, StylesAreReplacedWhole) {
  view("set_clip_style", R"({"style": {"captions": "pop", "broll": true}})");
  // Nothing carries over from the style before it: captions go back to "bold" and broll to false.
  // The keys inside a style are written with underscores, so "logoCorner" is not recognised,
  // raises no error and leaves the corner at its default.
  Json v = view("set_clip_style", R"({"style": {"length": "60s", "logoCorner": "top-left"}})");
  EXPECT_EQ(v["clip_style"]["length"], "60s");
  EXPECT_EQ(v["clip_style"]["captions"], "bold");
  EXPECT_EQ(v["clip_style"]["broll"], false);
  EXPECT_EQ(v["clip_style"]["logo_corner"], "bottom-right");

  // The 2 sent as a whole number is answered and stored as 2.0, since the field holds a decimal
  // number.
  v = view("set_advanced", R"({"advanced": {"lead_in": 2, "quality": "best"}})");
  EXPECT_EQ(
      v["advanced"].dump(),
      R"({"format":"source","quality":"best","size":"source","captions":false,"sound":"keep",)"
      R"("lead_in":2.0,"lead_out":null,"fade_length":null,"picky":"balanced","vary":true,)"
      R"("featuring":"only"})");
  EXPECT_NE(read_file(file()).find("\"lead_in\": 2.0,"), std::string::npos);

  // A style field of the wrong type refuses the whole call, and null does not pass for text.
  // Leaving out a required argument is refused too: mainName in the fourth row, and style in the
  // fifth, even though clear is given.
  for (auto [name, args] : std::vector<std::pair<const char*, const char*>>{
           {"set_clip_style", R"({"style": {"logo": null}})"},
           {"set_advanced", R"({"advanced": {"captions": "yes"}})"},
           {"set_brand_kits", R"({"kits": [{"id": "a", "progress_bar": 1}], "mainName": ""})"},
           {"set_brand_kits", R"({"kits": []})"},
           {"set_project_style", R"({"fileHash": "ab", "clear": true})"},
           {"set_project_style", R"({"fileHash": "ab", "style": {"hook": "no"}})"}}) {
    std::string e = error(name, args);
    EXPECT_FALSE(e.empty()) << name << args;
  }
  // The sentence names the command, the argument and the field within it that was wrong.
  EXPECT_EQ(
      error("set_clip_style", R"({"style": {"logo": null}})"),
      "The command \u201Cset_clip_style\u201D can't use the value of \u201Cstyle\u201D: it must "
      "be a clip style whose \u201Clogo\u201D is text.");
}

TEST_F(SettingsCommands, BrandKitsAreShapedAndPruned) {
  // These four are dropped for their ids: empty, with a hyphen, with a letter outside ASCII, and
  // 25 characters long.
  Json kits = Json::array();
  kits.push_back({{"id", ""}});
  kits.push_back({{"id", "has-hyphen"}});
  kits.push_back({{"id", "caf\u00e9"}});
  kits.push_back({{"id", std::string(25, 'a')}});
  // Thirteen valid ids, one more than the twelve kept, so k12 falls off the end. The names mix
  // tabs, runs of spaces and the wide space U+3000, all of which shrink to single spaces: "My kit
  // 1".
  for (int i = 0; i < 13; ++i) {
    kits.push_back(
        {{"id", "k" + std::to_string(i)}, {"name", "  My \t  kit\u3000 " + std::to_string(i)}});
  }
  // With four bad kits in front, k0 is at index 4 and its duplicate goes in right after it. The
  // first of the two wins, as the long name checked below shows.
  kits.insert(kits.begin() + 5, Json{{"id", "k0"}, {"name", "second k0"}});
  // Over-long text is cut, not refused: the 100 characters here become 80, and the name's 50
  // become 40.
  kits[4]["end_text"] = std::string(100, 'e');
  kits[4]["name"] = std::string(50, 'n');
  view("set_project_kit", R"({"fileHash": "00", "kit": ""})");
  // Two videos with a kit each: k3 is also in the new list, while "old" is not. Saving the list
  // must keep the first choice and drop the second, or "bb" would point at a kit that is gone.
  write_file(file(), R"({"brand_kits": [{"id": "k3"}, {"id": "old"}],
      "project_kits": {"aa": "k3", "bb": "old"}})");
  Json v = view("set_brand_kits", Json{{"kits", kits}, {"mainName", "  Main   kit "}}.dump());
  ASSERT_EQ(v["brand_kits"].size(), 12u);
  EXPECT_EQ(v["brand_kits"][0]["id"], "k0");
  EXPECT_EQ(v["brand_kits"][0]["name"], std::string(40, 'n'));
  EXPECT_EQ(v["brand_kits"][0]["end_text"], std::string(80, 'e'));
  EXPECT_EQ(v["brand_kits"][1]["name"], "My kit 1");
  EXPECT_EQ(v["brand_kits"][11]["id"], "k11");
  EXPECT_EQ(v["brand_kit_name"], "Main kit");
  EXPECT_EQ(v["project_kits"], Json({{"aa", "k3"}}));

  EXPECT_EQ(error("set_project_kit", R"({"fileHash": "cc", "kit": "old"})"),
            "That brand kit isn't there any more.");
  // The hash is stored in the case it was sent, so the entry is found under "CC".
  v = view("set_project_kit", R"({"fileHash": "CC", "kit": "k5"})");
  EXPECT_EQ(v["project_kits"]["CC"], "k5");
  // With no kits left, the choices of "aa" and "CC" both have to go.
  view("set_brand_kits", R"({"kits": [], "mainName": ""})");
  EXPECT_TRUE(load_settings().project_kits.empty());
}

TEST_F(SettingsCommands, ProjectStylesMergeAndClear) {
  std::string hash = "0123456789ABCDEF0123456789abcdef";
  view("set_project_style", Json{{"fileHash", hash}, {"style", {{"broll", true}}}}.dump());
  // Here null means "leave as it is", so broll stays true while hook is added. The stored style
  // lists hook first, although broll was set first.
  Json v = view("set_project_style",
                Json{{"fileHash", hash}, {"style", {{"hook", false}, {"broll", nullptr}}}}.dump());
  EXPECT_EQ(v["project_styles"][hash].dump(), R"({"hook":false,"broll":true})");
  // Clearing removes the video's entry altogether instead of leaving an empty style under its
  // hash.
  v = view("set_project_style",
           Json{{"fileHash", hash}, {"style", Json::object()}, {"clear", true}}.dump());
  EXPECT_TRUE(v["project_styles"].empty());
  // Not hexadecimal, too long, and empty. The mixed-case hash above passes, and both commands
  // apply the same check.
  for (const std::string& bad : {std::string("xyz"), std::string(65, 'a'), std::string()}) {
    EXPECT_EQ(error("set_project_style", Json{{"fileHash", bad}, {"style", Json::object()}}.dump()),
              "That isn't a video Tovu knows.");
    EXPECT_EQ(error("set_project_kit", Json{{"fileHash", bad}, {"kit", ""}}.dump()),
              "That isn't a video Tovu knows.");
  }
}

TEST_F(SettingsCommands, LogosThatArePicturesAreGranted) {
  write_file(root() / "logo.PNG", "png");
  write_file(root() / "logo.gif", "gif");
  write_file(root() / ".png", "png");
  fs::create_directories(root() / "folder.png");
  auto style = [](const fs::path& logo) {
    return Json{{"style", {{"logo", " " + logo.string() + " "}}}}.dump();
  };
  // None of these is a picture file: a wrong extension, a name that is only ".png" and so has no
  // extension, a folder, and a path with nothing there. The style is still saved, spaces included;
  // only the grant is withheld.
  for (const char* name : {"logo.gif", ".png", "folder.png", "missing.png"}) {
    view("set_clip_style", style(root() / name));
    EXPECT_EQ(load_settings().clip_style.logo, " " + (root() / name).string() + " ");
  }
  EXPECT_TRUE(grants_->files.empty());
  // The extension is matched whatever its case, and the spaces around the path are ignored for the
  // grant.
  view("set_clip_style", style(root() / "logo.PNG"));
  EXPECT_TRUE(grants_->files.count((root() / "logo.PNG").string()));
  write_file(root() / "kit.webp", "webp");
  // A logo inside a brand kit is granted in the same way as the clip style's own.
  view("set_brand_kits",
       Json{{"kits", {{{"id", "a"}, {"logo", (root() / "kit.webp").string()}}}}, {"mainName", ""}}
           .dump());
  EXPECT_TRUE(grants_->files.count((root() / "kit.webp").string()));
}

// ---- through the command line ----

class SettingsCli : public testing::TempEnvTest {
 protected:
  // Every call is a new process, so settings pass from one call to the next only through the file.
  testing::RunResult call(const std::string& name, const std::string& args) {
    return run_process({TOVU_DESKTOP_EXE, "call", name, args});
  }
  fs::path file() const { return work() / "settings.json"; }
};

TEST_F(SettingsCli, FreshHomeShowsTheFullView) {
  auto r = call("settings", "{}");
  ASSERT_EQ(r.status, 0) << r.err;
  Json expected = Json::parse(R"({"has_key":false,"ai_via":"","pass_hint":"","key_source":"",
    "key_hint":"","has_stock_key":false,"stock_key_hint":"","use_api":true,"claude_rank":false,
    "show_recents":true,"hwaccel":true,"make_ahead":true,"tighten_clips":false,"seen_version":"",
    "default_output":"both","default_length":"auto","default_stills":12,"default_preset":"action",
    "default_pace":"auto","default_joins":"fade","default_moments":"auto",
    "default_mode":"highlights","output_dir":"OUT","work_dir":"WORK","onboarded":false,
    "transcribe":false,"advanced":{"format":"source","quality":"high","size":"source",
    "captions":false,"sound":"keep","lead_in":null,"lead_out":null,"fade_length":null,
    "picky":"balanced","vary":true,"featuring":"only"},"clip_style":{"length":"auto",
    "format":"9:16","frame":"follow","captions":"bold","highlight":"yellow","caption_size":"m",
    "caption_place":"lower","punch_ins":true,"editor_files":false,"broll":false,"hook":true,
    "hook_place":"top","progress_bar":false,"logo":"","logo_corner":"bottom-right",
    "logo_size":"m","end_card":"none","end_text":"","language":"","brand":true},"brand_kits":[],
    "brand_kit_name":"","project_kits":{},"project_styles":{}})");
  // The two folders belong to this run's temporary home, so they are filled in here. Assigning to
  // keys already present keeps their place, which matters because the comparison is of text.
  expected["output_dir"] = out().string();
  expected["work_dir"] = work().string();
  // Compared as text, so the order of the keys, the number format and the closing newline are all
  // part of what is checked.
  EXPECT_EQ(r.out, expected.dump() + "\n");
  EXPECT_FALSE(fs::exists(work()));  // reading creates nothing
  // Two views without a change in between are the same text.
  EXPECT_EQ(call("settings", "{}").out, r.out);
}

// An older file is seen with today's values, and only a change writes them.
TEST_F(SettingsCli, AnOldFileIsReadMappedAndWrittenOnlyByAChange) {
  const std::string old = R"({"default_pace": "standard", "clip_style": {"length": "short"}})";
  write_file(file(), old);
  auto r = call("settings", "{}");
  ASSERT_EQ(r.status, 0) << r.err;
  Json view = Json::parse(r.out);
  EXPECT_EQ(view["default_pace"], "auto");
  EXPECT_EQ(view["clip_style"]["length"], "60s");
  EXPECT_EQ(read_file(file()), old);
  // The change touches neither old value, yet saving writes the whole settings as loaded, so both
  // are stored mapped.
  ASSERT_EQ(call("set_preferences", R"({"transcribe":true})").status, 0);
  std::string text = read_file(file());
  Settings stored = parse_settings(text);
  EXPECT_EQ(stored.clip_style.length, "60s");
  EXPECT_EQ(stored.default_pace, "auto");
  EXPECT_EQ(text.find("settings_level"), std::string::npos);
  // The old file had two keys. A save writes every top-level setting, not just those that were
  // there or were changed.
  EXPECT_EQ(Json::parse(text).size(), 29u);
}

TEST_F(SettingsCli, PreferencesRefuseWithASentence) {
  auto r = call("set_preferences", R"({"onboarded":"yes"})");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("onboarded"), std::string::npos) << r.err;
  // A refusal goes to the error stream alone, so a script reading standard output never takes it
  // for a view.
  EXPECT_EQ(r.out, "");
  r = call("set_preferences", R"({"outputDir":"/"})");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string(kNotOwn) + "\n");
  // Neither refusal above may have created the file.
  EXPECT_FALSE(fs::exists(file()));
  r = call("set_preferences", R"({"onboarded":true})");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Json::parse(r.out)["onboarded"]);
}

TEST_F(SettingsCli, ABrokenFileIsLeftAloneAndChangesRefused) {
  // The first text breaks off inside a string. The second gives the same key twice, which counts
  // as unreadable even though both values agree.
  for (const std::string& content : {std::string(R"({"onboarded": true, "seen_version": "0.)"),
                                     std::string("{\"use_api\": false,\n \"use_api\": false}\n")}) {
    write_file(file(), content);
    auto view = call("settings", "{}");
    ASSERT_EQ(view.status, 0) << view.err;
    // The first text plainly says true before it breaks off, so false here shows that nothing is
    // taken from a partly readable file.
    EXPECT_FALSE(Json::parse(view.out)["onboarded"]);  // the defaults
    // Each command that changes settings must refuse, even when it is given nothing to change.
    // Saving over an unreadable file would replace the user's settings with defaults.
    for (auto [name, args] : std::vector<std::pair<const char*, const char*>>{
             {"set_preferences", R"({"onboarded":true})"},
             {"set_preferences", "{}"},
             {"set_advanced", R"({"advanced":{}})"},
             {"set_clip_style", R"({"style":{}})"},
             {"set_brand_kits", R"({"kits":[],"mainName":"x"})"},
             {"set_project_kit", R"({"fileHash":"ab","kit":""})"},
             {"set_project_style", R"({"fileHash":"ab","style":{"hook":true}})"}}) {
      auto r = call(name, args);
      EXPECT_EQ(r.status, 1) << name;
      // Finding the text at position 0 means the message starts with it. The reason between the
      // brackets is left unchecked.
      EXPECT_EQ(r.err.rfind("Your settings file could not be read (", 0), 0u) << r.err;
      EXPECT_NE(r.err.find("), so it was left alone.\n"), std::string::npos) << r.err;
      EXPECT_EQ(testing::read_file(file()), content) << name;
    }
  }
}

}  // namespace
}  // namespace tovu
