// Renaming a project: the stored name, the folder that moves with every stored path under it,
// the reasons a folder stays, and the undo when a step after the move fails.
#include "library/renaming.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include "clips/clips_file.hpp"
#include "command/command.hpp"
#include "command/run_state.hpp"
#include "cuts/stills.hpp"
#include "lib/files.hpp"
#include "lib/json_fields.hpp"
#include "library/deletion.hpp"
#include "library/interrupted_renames.hpp"
#include "library/stored_paths.hpp"
#include "naming/rename_journal.hpp"
#include "run/pipeline_command.hpp"
#include "settings/settings_file.hpp"
#include "support/db_fixture.hpp"
#include "support/drive_setups.hpp"
#include "support/fuse_mount.hpp"
#include "support/other_account.hpp"
#include "support/processes.hpp"
#include "support/temp_env.hpp"

namespace tovu::testing {
namespace {

using library::rename_project;
using namespace std::chrono_literals;

bool present(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// A video "trip.mp4" whose run made out/Trip with a cut, its stills and a saved clip.
class RenameProject : public TempEnvTest {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    data_ = std::make_unique<TestDb>(work());
    source_ = root() / "videos" / "trip.mp4";
    write_file(source_, "video");
    cut_ = out() / "Trip" / "Highlight cut" / "Trip.mp4";
    still_ = out() / "Trip" / "Stills" / "Trip_still1.jpg";
    clip_ = out() / "Trip" / "Clips" / "a.mp4";
    for (const fs::path& p : {cut_, still_, clip_}) write_file(p, "made");
    run_ = data_->add_run({{"source_file", source_.string()},
                           {"cut_path", cut_.string()},
                           {"output_dir", (out() / "Trip").string()}});
    data_->add_still(run_, {{"output_path", still_.string()}});
    clips_text_ = R"({"file_hash":")" + std::string(kVideoA) + R"(","sources":[")" +
                  source_.string() + R"("],"clips":[{"start_s":1,"end_s":2,"saved":{"path":")" +
                  clip_.string() + R"(","captions":null}}]})";
    write_file(work() / "clips" / (std::string(kVideoA) + ".json"), clips_text_);
  }
  Json outcome(const std::string& name) {
    return write_record(rename_project(run_state_, kVideoA, name));
  }
  std::string stored(const std::string& column) {
    return data_->text("SELECT " + column + " FROM runs WHERE id = " + std::to_string(run_))
        .value_or("");
  }
  std::string clips_file() {
    return read_file_text(work() / "clips" / (std::string(kVideoA) + ".json")).value_or("");
  }
  std::map<std::string, ProjectName> names() { return load_settings().project_names; }
  fs::path journal() { return work() / "renames" / (std::string(kVideoA) + ".json"); }
  fs::path rename_lock() { return work() / "renames" / (std::string(kVideoA) + ".lock"); }
  fs::path clips_path() { return work() / "clips" / (std::string(kVideoA) + ".json"); }
  // The clip's poster is the run's still, so that a cut's rename changes the clips file too.
  void poster_is_the_still() {
    Json document = parse_json(clips_text_).root;
    document["clips"][0]["poster"] = {{"path", still_.string()}};
    write_file(clips_path(), document.dump());
  }

  // Everything names the project folder `folder` and what is in it: the folder holds the
  // cut, the still and the clip, the database and the clips file name them there, no other
  // project folder is left, and no journal.
  void expect_one_folder(const std::string& folder) {
    const fs::path now = out() / folder;
    EXPECT_EQ(stored("cut_path"), (now / "Highlight cut" / "Trip.mp4").string());
    EXPECT_EQ(stored("output_dir"), now.string());
    EXPECT_EQ(data_->text("SELECT output_path FROM stills"),
              (now / "Stills" / "Trip_still1.jpg").string());
    EXPECT_EQ(parse_json(clips_file()).root["clips"][0]["saved"]["path"],
              (now / "Clips" / "a.mp4").string());
    for (const fs::path& p : {now / "Highlight cut" / "Trip.mp4", now / "Stills" / "Trip_still1.jpg",
                              now / "Clips" / "a.mp4"})
      EXPECT_TRUE(present(p)) << p;
    size_t folders = 0;
    for (const auto& entry : fs::directory_iterator(out())) folders += entry.is_directory();
    EXPECT_EQ(folders, 1u);
    EXPECT_FALSE(present(journal()));
  }

  // The project's folder moved into the output folder `output`, and every stored path with it.
  void output_in(const fs::path& output) {
    fs::rename(out() / "Trip", output / "Trip");
    env_.set("TOVU_OUTPUT_DIR", output.string());
    data_->exec("UPDATE runs SET cut_path = replace(cut_path, '" + out().string() + "', '" +
                output.string() + "'), output_dir = replace(output_dir, '" + out().string() +
                "', '" + output.string() + "')");
    data_->exec("UPDATE stills SET output_path = replace(output_path, '" + out().string() +
                "', '" + output.string() + "')");
  }

  RunState run_state_;
  std::unique_ptr<TestDb> data_;
  fs::path source_, cut_, still_, clip_;
  int64_t run_ = 0;
  std::string clips_text_;
};

TEST_F(RenameProject, TheFolderMovesAndEveryStoredPathFollows) {
  EXPECT_EQ(outcome("  My \t  beach "),
            Json::parse(R"({"name":"My beach","moved":true,"note":null})"));
  const fs::path now = out() / "My beach";
  EXPECT_FALSE(present(out() / "Trip"));
  EXPECT_EQ(stored("cut_path"), (now / "Highlight cut" / "Trip.mp4").string());
  EXPECT_EQ(stored("output_dir"), now.string());
  EXPECT_EQ(data_->text("SELECT output_path FROM stills"),
            (now / "Stills" / "Trip_still1.jpg").string());
  Json clips = parse_json(clips_file()).root;
  EXPECT_EQ(clips["clips"][0]["saved"]["path"], (now / "Clips" / "a.mp4").string());
  EXPECT_EQ(clips["sources"][0], source_.string());
  EXPECT_EQ(names()[kVideoA].folder, "My beach");
  // The next highlight run of the video is made in the renamed folder.
  EXPECT_EQ(project_name_args(std::string(kVideoA)),
            (std::vector<std::string>{"--project-name", "My beach"}));

  // Another folder already named like the wish: the next free number.
  fs::create_directories(out() / "Sea");
  EXPECT_EQ(outcome("Sea")["moved"], true);
  EXPECT_TRUE(present(out() / "Sea (2)" / "Highlight cut" / "Trip.mp4"));

  // Back to the default name: the stored name is cleared and the folder is "trip".
  EXPECT_EQ(outcome(""), Json::parse(R"({"name":"trip.mp4","moved":true,"note":null})"));
  EXPECT_TRUE(present(out() / "trip" / "Stills" / "Trip_still1.jpg"));
  EXPECT_EQ(names().count(kVideoA), 0u);
}

// What takes a folder's name is what is there and another video's live runs, as the engine
// sees it: a deleted project's runs name no folder, so its name is free again.
TEST_F(RenameProject, AnotherVideosLiveRunsTakeAFolderNameADeletedOnesDoNot) {
  const int64_t other = data_->add_run({{"file_hash", std::string(kVideoB)},
                                        {"cut_path", std::monostate{}},
                                        {"output_dir", (out() / "Beach").string()}});
  EXPECT_EQ(outcome("Beach"), Json({{"name", "Beach"}, {"moved", true}, {"note", nullptr}}));
  EXPECT_TRUE(present(out() / "Beach (2)" / "Highlight cut" / "Trip.mp4")) << Json(tree_of(out())).dump();
  Settings settings = load_settings();
  settings.forgotten[std::string(kVideoB)] = Forgotten{other, 0, "", false};
  save_settings(settings);
  EXPECT_EQ(outcome("Sea")["moved"], true);
  EXPECT_EQ(outcome("Beach"), Json({{"name", "Beach"}, {"moved", true}, {"note", nullptr}}));
  EXPECT_EQ(names()[kVideoA].folder, "Beach");
  EXPECT_TRUE(present(out() / "Beach" / "Highlight cut" / "Trip.mp4"));
}

// With the drive its things are on not plugged in (the desktop took the drive's folder away),
// the name is saved and the folder recorded stays the one on the drive; once the drive is back,
// the next job making things in the project moves it, and so does a later rename. The output
// folder is on a stick, or is ~/Videos/Tovu with ~/Videos a link to a folder on another disk
// (then the output folder itself can't be reached meanwhile).
class RenameProjectAway : public RenameProject, public ::testing::WithParamInterface<bool> {};

TEST_P(RenameProjectAway, WhileTheDriveIsAwayTheFolderKeepsItsName) {
  const bool linked = GetParam();
  const fs::path stick = root() / "media" / ::getpwuid(::geteuid())->pw_name / "KEYSTICK";
  const fs::path output =
      linked ? root() / "home" / "Videos" / "Tovu" : stick / "Tovu";
  fs::create_directories(linked ? stick / "Videos" / "Tovu" : output);
  if (linked) {
    fs::create_directories(root() / "home");
    fs::create_directory_symlink(stick / "Videos", root() / "home" / "Videos");
  }
  output_in(output);
  const fs::path away = root() / "stick away";
  fs::rename(stick, away);
  EXPECT_EQ(outcome("Beach"),
            Json({{"name", "Beach"},
                  {"moved", false},
                  {"note",
                   "The name is saved; the folder keeps its old name while its drive isn't "
                   "there."}}));
  EXPECT_EQ(names()[kVideoA].folder, "Trip");
  // A job asked for while the stick is still away finds nothing to move.
  library::bring_folder_to_its_name(run_state_, kVideoA);
  EXPECT_EQ(names()[kVideoA].folder, "Trip");
  fs::rename(away, stick);
  library::bring_folder_to_its_name(run_state_, kVideoA);
  EXPECT_EQ(names()[kVideoA].folder, "Beach");
  EXPECT_EQ(names()[kVideoA].name, "Beach");
  EXPECT_TRUE(present(output / "Beach" / "Highlight cut" / "Trip.mp4"));
  EXPECT_FALSE(present(output / "Trip"));
  EXPECT_EQ(data_->text("SELECT output_dir FROM runs"), (output / "Beach").string());
  // Away again, renamed, and back: the rename moves it.
  fs::rename(stick, away);
  EXPECT_EQ(outcome("Sea")["moved"], false);
  fs::rename(away, stick);
  EXPECT_EQ(outcome("Sea"), Json({{"name", "Sea"}, {"moved", true}, {"note", nullptr}}));
  EXPECT_EQ(names()[kVideoA].folder, "Sea");
  // A folder numbered beside another folder of its name is where a rename would leave it.
  fs::create_directories(output / "Bay");
  EXPECT_EQ(outcome("Bay")["moved"], true);
  EXPECT_EQ(names()[kVideoA].folder, "Bay (2)");
  const auto before = fs::last_write_time(output);
  library::bring_folder_to_its_name(run_state_, kVideoA);
  EXPECT_EQ(names()[kVideoA].folder, "Bay (2)");
  EXPECT_EQ(fs::last_write_time(output), before);
}

INSTANTIATE_TEST_SUITE_P(OnAStickOrBehindALink, RenameProjectAway, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "behind_a_link" : "on_a_stick");
                         });

// On exFAT a name reaches the entry whose name the drive's up-case table makes alike, one
// character at a time, so "ß" and "SS" stay apart there while the one case fold Tovu compares
// names by makes them one: a folder "ÜBER STRASSE" beside the project's "Über Straße" takes no
// name from it, and the case-only rename to "über straße" is told to reach the project's own
// folder by what it reaches, the one entry.
TEST_F(RenameProject, OnExfatACaseOnlyRenameReachesTheOwnFolderWhateverFoldsAlikeBesideIt) {
  std::string why;
  const fs::path stick = root() / "media" / "stick";
  auto mount = FuseMount::folding(root() / "stick's entries", stick, why);
  if (!mount) GTEST_SKIP() << why;
  const fs::path output = stick / "Tovu";
  fs::create_directories(output);
  fs::copy(out() / "Trip", output / "Trip", fs::copy_options::recursive);
  fs::remove_all(out() / "Trip");
  env_.set("TOVU_OUTPUT_DIR", output.string());
  for (const char* column : {"cut_path", "output_dir"})
    data_->exec(std::string("UPDATE runs SET ") + column + " = replace(" + column + ", '" +
                out().string() + "', '" + output.string() + "')");
  data_->exec("UPDATE stills SET output_path = replace(output_path, '" + out().string() + "', '" +
              output.string() + "')");
  std::string clips = clips_file();
  clips.replace(clips.find(out().string()), out().string().size(), output.string());
  write_file(clips_path(), clips);

  EXPECT_EQ(outcome("\u00dcber Stra\u00dfe")["moved"], true);
  fs::create_directory(output / "\u00dcBER STRASSE");
  const fs::path own = output / "\u00dcber Stra\u00dfe", wanted = output / "\u00fcber stra\u00dfe";
  struct stat a {}, b {}, other {};
  ASSERT_EQ(::stat(own.c_str(), &a), 0);
  ASSERT_EQ(::stat(wanted.c_str(), &b), 0);
  ASSERT_EQ(::stat((output / "\u00dcBER STRASSE").c_str(), &other), 0);
  ASSERT_EQ(a.st_ino, b.st_ino) << "the drive shows two spellings of one entry apart";
  ASSERT_NE(a.st_ino, other.st_ino);

  EXPECT_EQ(outcome("\u00fcber stra\u00dfe"),
            Json({{"name", "\u00fcber stra\u00dfe"}, {"moved", true}, {"note", nullptr}}));
  EXPECT_EQ(names()[kVideoA].folder, "\u00fcber stra\u00dfe");
  const std::vector<std::string> listed = library::folder_entry_names(output);
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()),
            (std::set<std::string>{"\u00dcBER STRASSE", "\u00fcber stra\u00dfe"}));
  EXPECT_EQ(stored("output_dir"), wanted.string());
  EXPECT_EQ(parse_json(clips_file()).root["clips"][0]["saved"]["path"],
            (wanted / "Clips" / "a.mp4").string());
}

TEST_F(RenameProject, FoldersThatMustNotMoveStayWithANote) {
  Json dots = outcome("...");
  EXPECT_EQ(dots["name"], "...");
  EXPECT_EQ(dots["note"],
            "The name is saved; it can't be a folder's name, so the folder keeps its old one.");
  EXPECT_TRUE(present(cut_));

  // A video the user gave lies in the folder.
  write_file(out() / "Trip" / "Clips" / "raw.mp4", "video");
  data_->add_run({{"file_hash", std::string(kVideoB)},
                  {"source_file", (out() / "Trip" / "Clips" / "raw.mp4").string()}});
  Json kept = outcome("Beach");
  EXPECT_EQ(kept["moved"], false);
  EXPECT_EQ(kept["note"],
            "The name is saved. Its old folder holds a video you gave Tovu, so it stays as it is.");
  EXPECT_TRUE(present(cut_));
  EXPECT_EQ(names()[kVideoA].name, "Beach");
}

TEST_F(RenameProject, AFailureAfterTheMovePutsEverythingBack) {
  const std::string before = data_->snapshot();
  const std::string note = "The name is saved; the folder couldn't be renamed.";
  // The clips file cannot be written: a folder takes the name of its temporary file, or of its
  // lock (which cannot then be taken, and nothing is written without it).
  for (const fs::path& blocker :
       {work() / "clips" / (std::string(kVideoA) + ".json.editing-" + std::to_string(::getpid())),
        lock_path_for(clips_path())}) {
    SCOPED_TRACE(blocker.filename().string());
    fs::remove(blocker);
    fs::create_directories(blocker / "x");
    EXPECT_EQ(outcome("Beach")["note"], note);
    EXPECT_TRUE(present(cut_));
    EXPECT_FALSE(present(out() / "Beach"));
    EXPECT_EQ(clips_file(), clips_text_);
    EXPECT_EQ(data_->snapshot(), before);
    fs::remove_all(blocker);
  }

  // The database refuses the rewrite: the clips file and the folder are put back.
  data_->exec(
      "CREATE TRIGGER refuse BEFORE UPDATE OF cut_path ON runs BEGIN SELECT RAISE(ABORT, "
      "'database is locked'); END");
  const std::string locked = data_->snapshot();
  EXPECT_EQ(outcome("Beach")["note"], note);
  EXPECT_TRUE(present(cut_));
  EXPECT_FALSE(present(out() / "Beach"));
  EXPECT_EQ(clips_file(), clips_text_);
  EXPECT_EQ(data_->snapshot(), locked);
}

TEST_F(RenameProject, RefusalsChangeNothing) {
  write_file(work() / "settings.json", "{ not json");
  EXPECT_THROW(rename_project(run_state_, kVideoA, "Beach"), CommandError);
  EXPECT_TRUE(present(cut_));  // the settings are read before anything moves
  write_file(work() / "settings.json", "{}");
  // Only a hash Tovu has anything of is a project: an upper-case copy of one is not.
  for (const std::string& hash :
       {std::string("../x"), std::string(32, 'A') /* kVideoA in upper case */,
        std::string(32, '0')}) {
    try {
      rename_project(run_state_, hash, "Beach");
      ADD_FAILURE() << hash;
    } catch (const CommandError& e) {
      EXPECT_STREQ(e.what(), "That isn't a project Tovu knows.");
    }
  }
  EXPECT_EQ(read_file(work() / "settings.json"), "{}");
  EXPECT_TRUE(present(cut_));
}

using RenameCut = RenameProject;

TEST_F(RenameCut, TheCutItsSidecarsAndStillsTakeTheNameAndStoredPathsFollow) {
  const fs::path h = out() / "Trip" / "Highlight cut";
  const fs::path s = out() / "Trip" / "Stills";
  write_file(h / "Trip.srt", "subs");
  write_file(s / "Trip_still2.jpg", "j");  // a stills-only run's of the same stem: stays
  data_->add_still(data_->add_run({{"cut_path", std::monostate{}}}),
                   {{"output_path", (s / "Trip_still2.jpg").string()}});
  write_file(s / "Trip_still3.jpg", "j");  // the run's own, by its row: moves
  data_->add_still(run_, {{"output_path", (s / "Trip_still3.jpg").string()}});
  write_file(s / "Trip_still.jpg", "j");  // no number and not the run's: stays
  write_file(h / "Beach.mp4", "another run's cut");
  std::string clips = clips_file();
  clips.replace(clips.find(clip_.string()), clip_.string().size(), cut_.string());
  write_file(work() / "clips" / (std::string(kVideoA) + ".json"), clips);

  std::string renamed = library::rename_cut(run_state_, kVideoA, "Beach", run_);
  EXPECT_EQ(renamed, (h / "Beach (2).mp4").string());
  EXPECT_EQ(stored("cut_path"), renamed);
  for (const fs::path& p : {h / "Beach (2).srt", s / "Beach (2)_still1.jpg",
                            s / "Beach (2)_still3.jpg", s / "Trip_still2.jpg",
                            s / "Trip_still.jpg", h / "Beach.mp4"})
    EXPECT_TRUE(present(p)) << p;
  EXPECT_FALSE(present(s / "Beach (2)_still2.jpg"));
  EXPECT_FALSE(present(cut_));
  EXPECT_EQ(data_->text("SELECT output_path FROM stills"), (s / "Beach (2)_still1.jpg").string());
  EXPECT_EQ(parse_json(clips_file()).root["clips"][0]["saved"]["path"], renamed);

  // A failure after the moves: everything goes back.
  const std::string before = data_->snapshot();
  const std::string clips_before = clips_file();
  data_->exec(
      "CREATE TRIGGER refuse BEFORE UPDATE OF cut_path ON runs BEGIN SELECT RAISE(ABORT, "
      "'database is locked'); END");
  try {
    library::rename_cut(run_state_, kVideoA, "Sea", run_);
    ADD_FAILURE();
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "Couldn't rename it. (database is locked)");
  }
  EXPECT_TRUE(present(fs::path(renamed)));
  EXPECT_TRUE(present(s / "Beach (2)_still1.jpg"));
  EXPECT_FALSE(present(h / "Sea.mp4"));
  EXPECT_EQ(data_->snapshot(), before);
  EXPECT_EQ(clips_file(), clips_before);
}

// The run's own stills, a dropped one included, never keep its cut from a name: renamed and
// back, the cut has its first name again. Another run's dropped still still holds its name.
TEST_F(RenameCut, ARunsOwnDroppedStillTakesNoNameFromItsCut) {
  const fs::path h = out() / "Trip" / "Highlight cut";
  const fs::path discarded = out() / "Trip" / "Stills" / "discarded";
  write_file(discarded / "Trip_still2.jpg", "dropped");
  data_->add_still(run_, {{"output_path", (discarded / "Trip_still2.jpg").string()}});
  write_file(discarded / "Sea_still1.jpg", "another run's");
  data_->add_still(data_->add_run({{"cut_path", std::monostate{}}}),
                   {{"output_path", (discarded / "Sea_still1.jpg").string()}});
  EXPECT_EQ(library::rename_cut(run_state_, kVideoA, "Beach", run_), (h / "Beach.mp4").string());
  EXPECT_EQ(library::rename_cut(run_state_, kVideoA, "Trip", run_), (h / "Trip.mp4").string());
  EXPECT_EQ(library::rename_cut(run_state_, kVideoA, "Sea", run_), (h / "Sea (2).mp4").string());
  EXPECT_TRUE(present(discarded / "Trip_still2.jpg"));
}

// A pasted name of any length is cut, by the cut's rename and the project's alike.
TEST_F(RenameCut, ANameOfAnyLengthIsCut) {
  const fs::path h = out() / "Trip" / "Highlight cut";
  std::string umlauts;
  for (int i = 0; i < 100000; ++i) umlauts += "\u00fc";
  EXPECT_EQ(library::rename_cut(run_state_, kVideoA, std::string(100000, 'a'), run_),
            (h / (std::string(120, 'a') + ".mp4")).string());
  EXPECT_EQ(library::rename_cut(run_state_, kVideoA, umlauts, run_),
            (h / (umlauts.substr(0, 95 * 2) + ".mp4")).string());
  EXPECT_EQ(outcome(umlauts)["name"], umlauts.substr(0, 80 * 2));
  EXPECT_EQ(names()[kVideoA].folder, umlauts.substr(0, 80 * 2));
}

// A claim of a name is taken while its job lives: a dead job's claim (a highlight killed
// mid-way, locked by no one) holds nothing, a running job's (locked) holds its name.
TEST_F(RenameCut, OnlyALiveJobsClaimHoldsAName) {
  const fs::path h = out() / "Trip" / "Highlight cut";
  write_file(h / ".tovu-partial-claim-Beach.mp4", "");
  write_file(h / ".tovu-partial-1-abcdef-Beach.mp4", "half");
  write_file(h / ".tovu-partial-claim-Sea.mp4", "");
  UniqueFd live(::open((h / ".tovu-partial-claim-Sea.mp4").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(live);
  ASSERT_EQ(::flock(live.get(), LOCK_EX), 0);
  EXPECT_EQ(library::rename_cut(run_state_, kVideoA, "Beach", run_), (h / "Beach.mp4").string());
  EXPECT_EQ(library::rename_cut(run_state_, kVideoA, "Sea", run_),
            (h / "Sea (2).mp4").string());
}

TEST_F(RenameCut, ARunFolderTakesTheNameInOneStepAndRefusals) {
  const fs::path folder = out() / "run 7";
  write_file(folder / "highlight.mp4", "v");
  write_file(folder / "highlight_still1.jpg", "j");
  int64_t run = data_->add_run(
      {{"cut_path", (folder / "highlight.mp4").string()}, {"output_dir", folder.string()}});
  data_->add_still(run, {{"output_path", (folder / "highlight_still1.jpg").string()}});
  EXPECT_EQ(library::rename_cut(run_state_, kVideoA, "Beach", run),
            (out() / "Beach" / "Beach.mp4").string());
  EXPECT_TRUE(present(out() / "Beach" / "Beach.mp4"));
  EXPECT_EQ(data_->text("SELECT output_dir FROM runs WHERE id = " + std::to_string(run)),
            (out() / "Beach").string());
  EXPECT_EQ(data_->text("SELECT output_path FROM stills WHERE run_id = " + std::to_string(run)),
            (out() / "Beach" / "highlight_still1.jpg").string());

  struct Case {
    std::string name;
    std::optional<int64_t> run;
    std::string error;
  } cases[] = {
      {"CON", run, "That name cannot be used for a folder."},
      {"...", run, "That name cannot be used for a folder."},
      {"x", 9999, "There is no run to rename."},
  };
  for (const auto& c : cases) {
    try {
      library::rename_cut(run_state_, kVideoA, c.name, c.run);
      ADD_FAILURE() << c.name;
    } catch (const CommandError& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
}

// A project made while the output folder was "~/Videos/Tovu", "~/Videos" being the user's own
// link to another disk, keeps its paths through that link after the output folder is changed:
// its cut is renamed there, in its project's folder or in a run's own folder.
TEST_F(RenameCut, AnOlderProjectsCutIsRenamedThroughTheUsersOwnLink) {
  VideosOnAnotherDisk drives(root());
  env_.set("TOVU_OUTPUT_DIR", drives.new_output.string());
  const fs::path project = drives.old_output / "Trip", run_folder = drives.old_output / "run 7";
  struct Case {
    const char* name;
    fs::path cut;
    std::optional<std::string> output_dir;
    fs::path renamed;
  } cases[] = {
      {"in the project's folder", project / "Highlight cut" / "Trip.mp4", project.string(),
       project / "Highlight cut" / "Beach.mp4"},
      {"in a run's own folder", run_folder / "highlight.mp4", run_folder.string(),
       drives.old_output / "Sea" / "Sea.mp4"},
  };
  const char* names[] = {"Beach", "Sea"};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(c.cut, "cut");
    int64_t run = data_->add_run({{"cut_path", c.cut.string()}, {"output_dir", *c.output_dir}});
    try {
      EXPECT_EQ(library::rename_cut(run_state_, kVideoA, names[n++], run), c.renamed.string());
    } catch (const CommandError& e) {
      ADD_FAILURE() << e.what();
    }
    EXPECT_TRUE(present(drives.on_disk(c.renamed)));
    EXPECT_EQ(data_->text("SELECT cut_path FROM runs WHERE id = " + std::to_string(run)),
              c.renamed.string());
  }
}

// In an output folder another account can write, that account swaps the project folder for a
// link to a folder of its own files, or for that folder itself, before the rename or between
// looking at the files and moving them: none of their files is renamed, the user's files and
// the stored paths stay as they were, and the rename is refused.
TEST_F(RenameCut, AFolderSwappedInASharedOutputFolderRenamesNothingOfAnotherAccount) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
  fs::permissions(out(), fs::perms::all);
  const fs::path trip = out() / "Trip";
  const fs::path theirs = root() / "theirs";
  struct Case {
    bool before_the_call;
    Swap how;
  } cases[] = {{true, Swap::Link}, {true, Swap::Theirs}, {false, Swap::Link}, {false, Swap::Theirs}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(swap_name(c.how)) + (c.before_the_call ? " before" : " during"));
    write_file(theirs / "Highlight cut" / "Trip.mp4", "their video");
    write_file(theirs / "Stills" / "Trip_still1.jpg", "their picture");
    give_to_other_user(theirs);
    const std::set<std::string> their_tree = tree_of(theirs);
    const std::string before = data_->snapshot();
    fs::path where = theirs;
    std::function<void()> swap = [&] { where = swap_in(trip, theirs, c.how); };
    if (c.before_the_call) swap();
    try {
      library::rename_cut(run_state_, kVideoA, "Beach", run_,
                          c.before_the_call ? std::function<void()>() : swap);
      ADD_FAILURE() << "renamed";
    } catch (const CommandError& e) {
      const std::string expected =
          !c.before_the_call ? "Couldn't rename it. (it was changed after Tovu looked at it)"
          : c.how == Swap::Link
              ? cut_.string() + " is no longer there."
              : "Couldn't rename it: another account on this computer can change its folder.";
      EXPECT_EQ(e.what(), expected);
    }
    EXPECT_EQ(tree_of(where), their_tree);
    EXPECT_EQ(data_->snapshot(), before);
    const fs::path away = out() / "Trip.away";
    EXPECT_TRUE(present(away / "Highlight cut" / "Trip.mp4"));
    EXPECT_TRUE(present(away / "Stills" / "Trip_still1.jpg"));
    fs::remove_all(trip);
    fs::remove_all(theirs);
    fs::rename(away, trip);
  }
}

TEST_F(RenameProject, AFolderSwappedInASharedOutputFolderIsNotRenamed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
  fs::permissions(out(), fs::perms::all);
  const fs::path trip = out() / "Trip";
  const fs::path theirs = root() / "theirs";
  for (Swap how : {Swap::Link, Swap::Theirs}) {
    SCOPED_TRACE(swap_name(how));
    write_file(theirs / "Highlight cut" / "Trip.mp4", "their video");
    give_to_other_user(theirs);
    const std::set<std::string> their_tree = tree_of(theirs);
    fs::path where = theirs;
    ::testing::internal::CaptureStderr();
    Json got = write_record(
        rename_project(run_state_, kVideoA, "Beach", [&] { where = swap_in(trip, theirs, how); }));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, Json::parse(R"({"name":"Beach","moved":false,
        "note":"The name is saved; the folder couldn't be renamed."})"));
    EXPECT_EQ(tree_of(where), their_tree);
    EXPECT_TRUE(present(trip));
    EXPECT_FALSE(present(out() / "Beach"));
    EXPECT_EQ(stored("cut_path"), cut_.string());
    EXPECT_FALSE(present(journal()));
    fs::remove_all(trip);
    fs::remove_all(theirs);
    fs::rename(out() / "Trip.away", trip);
  }
}

// In an output folder another account can write, that account has put its own folder under
// the project folder's name (the user's moved away): the folder is not renamed and nothing is
// written into it, and the note says why.
TEST_F(RenameProject, OnlyAFolderOfTheUsersOwnIsRenamed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
  fs::permissions(out(), fs::perms::all);
  const fs::path trip = out() / "Trip";
  const fs::path theirs = root() / "theirs";
  const char* note =
      "The name is saved. Another account on this computer can change its folder, so it stays "
      "as it is.";
  struct Case {
    const char* what;
    std::function<fs::path()> make;  // gives the folder now under the project's name
  } cases[] = {
      {"their look-alike folder",
       [&] {
         write_file(theirs / "Highlight cut" / "Trip.mp4", "their video");
         write_file(theirs / "Stills" / "Trip_still1.jpg", "their picture");
         give_to_other_user(theirs);
         return swap_in(trip, theirs, Swap::Theirs);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path where = c.make();
    const std::set<std::string> tree = tree_of(where);
    const std::string before = data_->snapshot();
    EXPECT_EQ(outcome("Beach"), Json({{"name", "Beach"}, {"moved", false}, {"note", note}}));
    EXPECT_EQ(tree_of(where), tree);
    EXPECT_FALSE(present(out() / "Beach"));
    EXPECT_EQ(data_->snapshot(), before);
    EXPECT_EQ(clips_file(), clips_text_);
    if (present(out() / "Trip.away")) {
      fs::remove_all(trip);
      fs::rename(out() / "Trip.away", trip);
    }
    fs::permissions(trip, fs::perms(0755));
  }
}

// A stick or share shows every folder as rwxrwxrwx, below a folder no other account can enter
// (as /media/<user> is) or in an output folder every account can write: the project's folder is
// the user's own whatever mode it shows, and it is renamed.
TEST_F(RenameProject, AFolderOfTheUsersOwnOpenToAllIsRenamed) {
  fs::permissions(root(), fs::perms(0755));
  fs::permissions(out(), fs::perms::all);
  fs::permissions(out() / "Trip", fs::perms::all);
  EXPECT_EQ(outcome("Beach"), Json({{"name", "Beach"}, {"moved", true}, {"note", nullptr}}));
  expect_one_folder("Beach");
}

TEST_F(RenameProject, AFolderOpenToAllBelowOneNoOtherAccountCanEnterIsRenamed) {
  fs::permissions(root(), fs::perms::owner_all);
  fs::permissions(out(), fs::perms::all);
  fs::permissions(out() / "Trip", fs::perms::all);
  EXPECT_EQ(outcome("Beach"), Json({{"name", "Beach"}, {"moved", true}, {"note", nullptr}}));
  EXPECT_TRUE(present(out() / "Beach"));
  EXPECT_FALSE(present(out() / "Trip"));
}

// What a rename of the project folder `from` to `to` records before it moves anything.
RenameJournal folder_rename(const fs::path& out, const std::string& from, const std::string& to,
                            const std::vector<fs::path>& stored) {
  RenameJournal journal{kVideoA, {{(out / from).string(), (out / to).string()}}, {}, {}};
  journal.project_name = JournalProjectName{to, to};
  for (const fs::path& path : stored) {
    const fs::path rest = path.lexically_relative(out / from);
    journal.rewrites[path.string()] = (rest == "." ? out / to : out / to / rest).string();
  }
  return journal;
}

RenameJournal trip_to_beach(const fs::path& out, const std::vector<fs::path>& stored) {
  return folder_rename(out, "Trip", "Beach", stored);
}

// On a drive without the no-replace rename (and, exFAT, without hard links), the project's
// folder is renamed in the safest form the drive has: a plain rename once the new name is seen
// free, in an output folder no other account can change (exFAT) or in one every account can
// (bindfs showing it open to all), where a folder cannot be linked either. A drive the user
// mounted for themselves alone is theirs, whatever owner and mode it shows. FAT through fusefat
// loses what is in a folder it renames: there the folder keeps its name and the note says why.
// Where the folder moves, a rename killed there is finished.
TEST_F(RenameProject, OnADriveWithoutTheNoReplaceRenameTheFolderMovesWhereThatIsSafe) {
  const fs::path real = root() / "out.real";
  fs::rename(out(), real);
  struct Case {
    const char* what;
    std::function<std::unique_ptr<FuseMount>(std::string&)> mount;
    Json outcome;
  } cases[] = {
      {"exFAT",
       [&](std::string& why) { return FuseMount::exfat(out(), "022", why); },
       {{"name", "Beach"}, {"moved", true}, {"note", nullptr}}},
      {"bindfs, the output folder open to others",
       [&](std::string& why) {
         fs::permissions(real, fs::perms::all);
         return FuseMount::bindfs(real, out(), why);
       },
       {{"name", "Beach"}, {"moved", true}, {"note", nullptr}}},
      {"FAT through fusefat, mounted by the user",
       [&](std::string& why) { return FuseMount::fat(out(), why); },
       {{"name", "Beach"},
        {"moved", false},
        {"note",
         "The name is saved; the folder keeps its old name, because its drive can't rename "
         "folders."}}},
      {"bindfs for the user alone, showing another owner's folders open to all",
       [&](std::string& why) { return FuseMount::bindfs_for_user_alone(real, out(), why); },
       {{"name", "Beach"}, {"moved", true}, {"note", nullptr}}},
  };
  size_t mounted = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    std::unique_ptr<FuseMount> mount = c.mount(why);
    if (!mount) {
      std::printf("skipped %s: %s\n", c.what, why.c_str());
      continue;
    }
    ++mounted;
    if (fs::is_empty(out())) {
      for (const auto& entry : fs::recursive_directory_iterator(real)) {
        const fs::path to = out() / entry.path().lexically_relative(real);
        if (entry.is_directory()) fs::create_directories(to);
        else write_file(to, read_file(entry.path()));
      }
    }
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(outcome("Beach"), c.outcome);
    ::testing::internal::GetCapturedStderr();
    if (c.outcome["moved"] == true) {
      expect_one_folder("Beach");
      EXPECT_EQ(outcome("Trip")["moved"], true);
      // A rename killed before it moved anything there is finished by the next start.
      ASSERT_EQ(write_rename_journal(trip_to_beach(out(), {cut_, still_, clip_, out() / "Trip"})),
                std::nullopt);
      library::settle_interrupted_renames();
      expect_one_folder("Beach");
      EXPECT_EQ(outcome("Trip")["moved"], true);
    }
    expect_one_folder("Trip");
  }
  if (mounted == 0) GTEST_SKIP() << "no FUSE file system could be mounted here";
}

// On a drive that folds case, a later run that reached the folder under another spelling of its
// name ("trip" for "Trip") recorded that spelling: it is the same folder, not a second one, and it
// moves with everything in it.
TEST_F(RenameProject, OneFolderReachedUnderTwoSpellingsIsOneFolder) {
  const fs::path real = root() / "out.real";
  fs::rename(out(), real);
  std::string why;
  std::unique_ptr<FuseMount> mount = FuseMount::exfat(out(), "022", why);
  if (!mount) GTEST_SKIP() << why;
  for (const auto& entry : fs::recursive_directory_iterator(real)) {
    const fs::path to = out() / entry.path().lexically_relative(real);
    if (entry.is_directory()) fs::create_directories(to);
    else write_file(to, read_file(entry.path()));
  }
  const fs::path later = out() / "trip" / "Highlight cut" / "Later.mp4";
  write_file(later, "made");
  const int64_t second = data_->add_run({{"source_file", source_.string()},
                                         {"cut_path", later.string()},
                                         {"output_dir", (out() / "trip").string()}});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(outcome("Beach"), Json({{"name", "Beach"}, {"moved", true}, {"note", nullptr}}));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(data_->text("SELECT cut_path FROM runs WHERE id = " + std::to_string(second)),
            (out() / "Beach" / "Highlight cut" / "Later.mp4").string());
  EXPECT_TRUE(present(out() / "Beach" / "Highlight cut" / "Later.mp4"));
  EXPECT_TRUE(present(out() / "Beach" / "Highlight cut" / "Trip.mp4"));
}

// A rename killed after any of its steps is finished by the next start: everything then names
// the new folder.
// On a drive that can only be read (a card's lock switch, a drive the system remounted
// read-only after an error) the name is saved and the note says why the folder stays.
TEST_F(RenameProject, OnAReadOnlyDriveTheNoteSaysWhyTheFolderStays) {
  const fs::path real = root() / "out.real";
  fs::rename(out(), real);
  std::string why;
  auto card = SmallDrive::mount(out(), "size=4m,mode=0755", why);
  if (!card) GTEST_SKIP() << why;
  fs::copy(real, out(), fs::copy_options::recursive);
  ASSERT_EQ(card->make_read_only(), "");
  ::testing::internal::CaptureStderr();
  Json got = outcome("Beach");
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(got, Json({{"name", "Beach"},
                       {"moved", false},
                       {"note",
                        "The name is saved; the folder keeps its old name, because its drive can "
                        "only be read."}}));
  EXPECT_EQ(names()[kVideoA].name, "Beach");
  EXPECT_TRUE(present(cut_));
}

TEST_F(RenameProject, AnInterruptedRenameIsFinishedWhereverItStopped) {
  const RenameJournal moving = trip_to_beach(out(), {cut_, still_, clip_, out() / "Trip"});
  const std::vector<std::function<void()>> steps = {
      [&] { fs::rename(out() / "Trip", out() / "Beach"); },
      [&] { library::rewrite_clip_lists(library::clip_list_folders(), moving.rewrites); },
      [&] {
        ASSERT_EQ(library::rewrite_paths_in_database(data_->open(), moving.rewrites), std::nullopt);
      },
  };
  for (size_t done = 0; done <= steps.size(); ++done) {
    SCOPED_TRACE("steps done: " + std::to_string(done));
    ASSERT_EQ(write_rename_journal(moving), std::nullopt);
    for (size_t i = 0; i < done; ++i) steps[i]();
    library::settle_interrupted_renames();
    expect_one_folder("Beach");
    EXPECT_EQ(names()[kVideoA].folder, "Beach");
    EXPECT_EQ(names()[kVideoA].name, "Beach");
    // Back to where it was for the next case.
    EXPECT_EQ(outcome("Trip")["moved"], true);
    expect_one_folder("Trip");
  }
}

// A rename killed on a stick, and Tovu started again without the stick: nothing of the journal
// can be told there, so it is neither finished nor undone (undoing would rewrite the stored
// paths back to the old folder while the stick holds the new one) and waits for the stick.
// Once the stick is back, the rename is finished wherever it stopped.
TEST_F(RenameProject, AnInterruptedRenameWaitsWhileItsDriveIsAway) {
  const fs::path stick = root() / "media" / ::getpwuid(::geteuid())->pw_name / "KEYSTICK";
  const fs::path output = stick / "Tovu";
  fs::create_directories(output);
  output_in(output);
  const fs::path cut = output / "Trip" / "Highlight cut" / "Trip.mp4";
  const fs::path still = output / "Trip" / "Stills" / "Trip_still1.jpg";
  const RenameJournal moving =
      trip_to_beach(output, {cut, still, output / "Trip" / "Clips" / "a.mp4", output / "Trip"});
  const fs::path away = root() / "stick away";
  for (bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "the folder moved" : "nothing moved yet");
    ASSERT_EQ(write_rename_journal(moving), std::nullopt);
    if (moved) {
      fs::rename(output / "Trip", output / "Beach");
      library::rewrite_clip_lists(library::clip_list_folders(), moving.rewrites);
      ASSERT_EQ(library::rewrite_paths_in_database(data_->open(), moving.rewrites), std::nullopt);
    }
    const std::string stored_before = data_->snapshot();
    const std::string clips_before = clips_file();
    fs::rename(stick, away);
    ::testing::internal::CaptureStderr();
    library::settle_interrupted_renames();
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(present(journal()));
    EXPECT_EQ(data_->snapshot(), stored_before);
    EXPECT_EQ(clips_file(), clips_before);
    fs::rename(away, stick);
    library::settle_interrupted_renames();
    EXPECT_FALSE(present(journal()));
    EXPECT_EQ(names()[kVideoA].folder, "Beach");
    EXPECT_EQ(stored("output_dir"), (output / "Beach").string());
    EXPECT_EQ(data_->text("SELECT output_path FROM stills"),
              (output / "Beach" / "Stills" / "Trip_still1.jpg").string());
    EXPECT_TRUE(present(output / "Beach" / "Highlight cut" / "Trip.mp4"));
    EXPECT_FALSE(present(output / "Trip"));
    // Back to where it was for the next case.
    EXPECT_EQ(outcome("Trip")["moved"], true);
  }
}

// A rename killed after it moved the folder leaves its journal; a job asked afterwards (or one
// that was waiting for that rename), and a still dropped, settle the journal before they read
// which folder is the project's, so nothing is made or moved in the old one.
TEST_F(RenameProject, AJobOrAStillsChangeFinishesAnInterruptedRenameBeforeItReads) {
  place_rename_settler(library::settle_interrupted_rename);
  const RenameJournal moving = trip_to_beach(out(), {cut_, still_, clip_, out() / "Trip"});
  const int64_t still_id = data_->integer("SELECT id FROM stills").value();
  struct Case {
    const char* what;
    std::function<void()> act;
    std::function<void()> check;
  } cases[] = {
      {"a job",
       [&] {
         std::string error;
         EXPECT_TRUE(hold_project_folder(kVideoA, error)) << error;
       },
       [&] {
         EXPECT_EQ(project_name_args(std::string(kVideoA)),
                   (std::vector<std::string>{"--project-name", "Beach"}));
       }},
      {"a still dropped", [&] { cuts::remove_still(data_->open(), still_id); },
       [&] {
         const fs::path dropped = out() / "Beach" / "Stills" / "discarded" / "Trip_still1.jpg";
         EXPECT_EQ(data_->text("SELECT output_path FROM stills"), dropped.string());
         EXPECT_TRUE(present(dropped));
         fs::rename(dropped, out() / "Beach" / "Stills" / "Trip_still1.jpg");
         data_->exec("UPDATE stills SET user_kept = NULL, output_path = '" +
                     (out() / "Beach" / "Stills" / "Trip_still1.jpg").string() + "'");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(write_rename_journal(moving), std::nullopt);
    fs::rename(out() / "Trip", out() / "Beach");
    c.act();
    EXPECT_FALSE(present(journal()));
    EXPECT_EQ(names()[kVideoA].folder, "Beach");
    c.check();
    expect_one_folder("Beach");
    // Back to where it was for the next case.
    EXPECT_EQ(outcome("Trip")["moved"], true);
  }
}

// Another process edits the clips file, holding its lock, while a rename waits for that lock:
// a project's rename, a cut's and the settling of an interrupted one each read the file once
// they hold the lock, and the edit stays beside their own change.
TEST_F(RenameProject, AClipEditMadeWhileARenameWaitsForTheClipsFileStays) {
  poster_is_the_still();
  const fs::path beach = out() / "Beach", lake = out() / "Lake";
  struct Case {
    const char* what;
    std::function<void()> before;
    std::function<void()> rename;
    fs::path poster;  // where the clip's poster and saved file are afterwards
    fs::path saved;
  } cases[] = {
      {"a project's rename", {}, [&] { EXPECT_EQ(outcome("Beach")["moved"], true); },
       beach / "Stills" / "Trip_still1.jpg", beach / "Clips" / "a.mp4"},
      {"a cut's rename", {},
       [&] { library::rename_cut(run_state_, kVideoA, "Sunset", std::nullopt); },
       beach / "Stills" / "Sunset_still1.jpg", beach / "Clips" / "a.mp4"},
      {"an interrupted rename settled",
       [&] {
         const std::vector<fs::path> stored = {beach / "Highlight cut" / "Sunset.mp4",
                                               beach / "Stills" / "Sunset_still1.jpg",
                                               beach / "Clips" / "a.mp4", beach};
         ASSERT_EQ(write_rename_journal(folder_rename(out(), "Beach", "Lake", stored)),
                   std::nullopt);
         fs::rename(beach, lake);
       },
       [&] { library::settle_interrupted_renames(); }, lake / "Stills" / "Sunset_still1.jpg",
       lake / "Clips" / "a.mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.before) c.before();
    std::string error;
    std::optional<FileLock> held = FileLock::acquire(lock_path_for(clips_path()), error);
    ASSERT_TRUE(held) << error;
    auto renaming = std::async(std::launch::async, c.rename);
    EXPECT_EQ(done_or_waiting_on([&] { return renaming.wait_for(0s) == std::future_status::ready; },
                                 lock_path_for(clips_path())),
              Came::Waiting);
    // The other process's edit, while it holds the lock.
    Json edited = parse_json(clips_file()).root;
    edited["clips"][0]["title"] = c.what;
    write_file(clips_path(), edited.dump());
    held.reset();
    renaming.get();
    Json clip = parse_json(clips_file()).root["clips"][0];
    EXPECT_EQ(clip["title"], std::string(c.what));
    EXPECT_EQ(clip["poster"]["path"], c.poster.string());
    EXPECT_EQ(clip["saved"]["path"], c.saved.string());
    EXPECT_TRUE(present(c.poster));
  }
}

// While a rename waits for a clips file's lock that another process holds, the run state is
// not kept locked: a cancel is answered at once. At the exit the wait ends: the rename gives
// up, puts the folder and the stored paths back, and its process can close.
TEST_F(RenameProject, ARenameWaitingForALockKeepsNeitherACancelNorTheExitWaiting) {
  std::string error;
  std::optional<FileLock> held = FileLock::acquire(lock_path_for(clips_path()), error);
  ASSERT_TRUE(held) << error;
  const std::string clips_before = clips_file();
  auto waiting_rename = [&](std::function<library::RenameOutcome()> rename) {
    auto renaming = std::async(std::launch::async, rename);
    EXPECT_EQ(done_or_waiting_on([&] { return renaming.wait_for(0s) == std::future_status::ready; },
                                 lock_path_for(clips_path())),
              Came::Waiting);
    return renaming;
  };

  // At the exit, in a process of its own (the end of waiting is for good there).
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The rename ends, giving up (the settings it would write next are not waited for either);
    // whatever it answers, this process only leaves.
    int code = 2;
    try {
      RunState state;
      auto renaming = waiting_rename([&] { return rename_project(state, kVideoA, "Beach"); });
      FileLock::stop_waiting();
      code = renaming.wait_for(10s) == std::future_status::ready ? 0 : 1;
    } catch (...) {
    }
    ::_exit(code);
  }
  int status = -1;
  for (auto until = std::chrono::steady_clock::now() + 30s;
       ::waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(10ms);
  if (!process_gone(child)) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the rename kept waiting";
  EXPECT_TRUE(present(cut_));
  EXPECT_FALSE(present(out() / "Beach"));
  EXPECT_EQ(clips_file(), clips_before);
  EXPECT_EQ(stored("cut_path"), cut_.string());
  EXPECT_FALSE(present(journal()));

  // A cancel meanwhile is answered at once; the rename goes on once the lock is let go.
  auto renaming = waiting_rename([&] { return rename_project(run_state_, kVideoA, "Beach"); });
  auto cancelling = std::async(std::launch::async, [&] { return run_state_.cancel(); });
  EXPECT_EQ(cancelling.wait_for(2s), std::future_status::ready) << "the cancel kept waiting";
  held.reset();
  EXPECT_TRUE(renaming.get().moved);
  cancelling.get();
  expect_one_folder("Beach");
}

// A rename's database step waits for another writer and then fails: the window's edit of the
// clips file made meanwhile stays, and only the rename's own change is taken back out of it.
TEST_F(RenameProject, AnEditMadeWhileTheDatabaseStepWaitsStaysWhenTheRenameIsUndone) {
  poster_is_the_still();
  struct Case {
    const char* what;
    std::function<void()> rename;
  } cases[] = {
      {"a project's rename",
       [&] {
         EXPECT_EQ(outcome("Beach")["note"], "The name is saved; the folder couldn't be renamed.");
       }},
      {"a cut's rename",
       [&] {
         EXPECT_THROW(library::rename_cut(run_state_, kVideoA, "Beach", std::nullopt),
                      CommandError);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sql::Database holder(data_->path().string(), SQLITE_OPEN_READWRITE);
    holder.exec("BEGIN IMMEDIATE");
    holder.exec(
        "CREATE TRIGGER refuse BEFORE UPDATE OF cut_path ON runs BEGIN SELECT RAISE(ABORT, "
        "'refused'); END");
    auto renaming = std::async(std::launch::async, c.rename);
    // The clips file names the new place: the rename now waits for the database.
    bool rewritten = false;
    for (auto until = std::chrono::steady_clock::now() + 30s;
         !rewritten && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(2ms))
      rewritten = clips_file().find("Beach") != std::string::npos;
    EXPECT_TRUE(rewritten);
    edit_clip_list(kVideoA, [&](Json& document) { document["clips"][0]["title"] = c.what; });
    holder.exec("COMMIT");  // the rename gets the database, and the trigger refuses it
    renaming.get();
    holder.exec("DROP TRIGGER refuse");
    Json clip = parse_json(clips_file()).root["clips"][0];
    EXPECT_EQ(clip["title"], std::string(c.what));
    EXPECT_EQ(clip["poster"]["path"], still_.string());
    EXPECT_EQ(clip["saved"]["path"], clip_.string());
    EXPECT_TRUE(present(cut_));
    EXPECT_TRUE(present(still_));
    EXPECT_EQ(stored("cut_path"), cut_.string());
  }
}

// A still is dropped, then taken back, each while the project is renamed from another window:
// the rename waits for it, and the row names the picture where it is.
TEST_F(RenameProject, AStillDroppedOrTakenBackDuringARenameNamesWhereItIs) {
  using Change = void (*)(const sql::Database&, int64_t, const std::function<void()>&);
  struct Case {
    const char* what;
    Change change;
    const char* name;  // the rename's
    fs::path ends;     // where the picture is afterwards, in the renamed folder
  } cases[] = {
      {"dropped",
       [](const sql::Database& db, int64_t still, const std::function<void()>& after_read) {
         cuts::remove_still(db, still, after_read);
       },
       "Beach", fs::path("Stills") / "discarded" / "Trip_still1.jpg"},
      {"taken back", cuts::restore_still, "Lake", fs::path("Stills") / "Trip_still1.jpg"},
  };
  const int64_t id = data_->integer("SELECT id FROM stills").value();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunState other;
    std::future<library::RenameOutcome> renaming;
    EngineDb db = data_->open();
    c.change(db, id, [&] {
      renaming = std::async(std::launch::async,
                            [&] { return rename_project(other, kVideoA, c.name); });
      EXPECT_NE(done_or_waiting_on(
                    [&] { return renaming.wait_for(0s) == std::future_status::ready; },
                    rename_lock()),
                Came::Neither);
    });
    EXPECT_TRUE(renaming.get().moved);
    const fs::path now = out() / c.name / c.ends;
    EXPECT_EQ(data_->text("SELECT output_path FROM stills"), now.string());
    EXPECT_TRUE(present(now)) << now;
  }
}

// A project deleted from another window while it is renamed stays deleted: the deletion waits
// for the rename, whose name and folder do not come back after it.
TEST_F(RenameProject, ADeletionDuringARenameStaysDeleted) {
  RunState other;
  std::future<library::DeleteReport> deleting;
  Json renamed = write_record(rename_project(run_state_, kVideoA, "Beach", [&] {
    deleting = std::async(std::launch::async,
                          [&] { return library::delete_project(other, kVideoA, false); });
    EXPECT_NE(done_or_waiting_on(
                  [&] { return deleting.wait_for(0s) == std::future_status::ready; },
                  rename_lock()),
              Came::Neither);
  }));
  EXPECT_EQ(renamed["moved"], true);
  deleting.get();
  const Settings settings = load_settings();
  EXPECT_EQ(settings.project_names.count(kVideoA), 0u);
  EXPECT_EQ(settings.hidden_recents, std::vector<std::string>{kVideoA});
  EXPECT_TRUE(settings.forgotten.contains(kVideoA));
}

// A rename waiting for the project's deletion from another window says so and changes nothing:
// no name or folder comes back into the settings, and the folder the deletion kept stays where
// it is. One asked after the deletion is a rename like any other.
TEST_F(RenameProject, ARenameThatWaitedForTheDeletionSaysSoAndChangesNothing) {
  using Rename = std::function<void()>;
  const std::vector<std::tuple<const char*, Rename, fs::path>> renames = {
      {"a project's", [&] { rename_project(run_state_, kVideoA, "Beach"); }, out() / "Beach"},
      {"a cut's", [&] { library::rename_cut(run_state_, kVideoA, "Beach", run_); },
       out() / "Trip" / "Highlight cut" / "Beach.mp4"},
  };
  for (const auto& [what, rename, renamed] : renames) {
    for (bool waits : {true, false}) {
      SCOPED_TRACE(std::string(what) + (waits ? ", waiting for the deletion" : ", after it"));
      RunState other;
      std::future<void> renaming;
      library::DeletionPauses pauses;
      // The deletion holds the project's rename lock while it moves the made files to the
      // Trash: the rename asked meanwhile waits for it.
      if (waits)
        pauses.before_moves = [&] {
          renaming = std::async(std::launch::async, rename);
          EXPECT_EQ(done_or_waiting_on(
                        [&] { return renaming.wait_for(0s) == std::future_status::ready; },
                        rename_lock()),
                    Came::Waiting);
        };
      ::testing::internal::CaptureStderr();
      library::delete_project(other, kVideoA, waits, pauses);
      ::testing::internal::GetCapturedStderr();
      const std::string settings = read_file(work() / "settings.json");
      if (waits) {
        try {
          renaming.get();
          ADD_FAILURE() << "renamed";
        } catch (const CommandError& e) {
          EXPECT_STREQ(e.what(), "That project was deleted, so there is nothing to rename.");
        }
        EXPECT_EQ(read_file(work() / "settings.json"), settings);
        EXPECT_EQ(load_settings().project_names.count(kVideoA), 0u);
        EXPECT_FALSE(present(renamed));
        EXPECT_FALSE(present(journal()));
      } else {
        EXPECT_NO_THROW(rename());
        EXPECT_TRUE(present(renamed));
        fs::remove_all(out());
      }
      // Set up again for the next case: the made files back in place, the project listed.
      write_file(work() / "settings.json", "{}");
      data_->exec("UPDATE runs SET output_dir = '" + (out() / "Trip").string() + "', cut_path = '" +
                  cut_.string() + "'");
      data_->exec("UPDATE stills SET output_path = '" + still_.string() + "'");
      for (const fs::path& p : {cut_, still_, clip_}) write_file(p, "made");
    }
  }
}

// A move that can no longer be made (its target taken since) undoes the moves made, and the
// stored paths go back with them.
TEST_F(RenameCut, AnInterruptedRenameThatCannotBeFinishedIsUndone) {
  const fs::path h = out() / "Trip" / "Highlight cut";
  write_file(h / "Trip.srt", "subs");
  const std::string before = data_->snapshot();
  RenameJournal cut_journal{kVideoA,
                        {{cut_.string(), (h / "Beach.mp4").string()},
                         {(h / "Trip.srt").string(), (h / "Beach.srt").string()}},
                        {{cut_.string(), (h / "Beach.mp4").string()}},
                        std::nullopt};
  ASSERT_EQ(write_rename_journal(cut_journal), std::nullopt);
  fs::rename(cut_, h / "Beach.mp4");
  ASSERT_EQ(library::rewrite_paths_in_database(data_->open(), cut_journal.rewrites), std::nullopt);
  write_file(h / "Beach.srt", "someone else's");

  library::settle_interrupted_renames();
  EXPECT_TRUE(present(cut_));
  EXPECT_TRUE(present(h / "Trip.srt"));
  EXPECT_EQ(read_file(h / "Beach.srt"), "someone else's");
  EXPECT_EQ(data_->snapshot(), before);
  EXPECT_EQ(clips_file(), clips_text_);
  EXPECT_FALSE(present(journal()));
}

// In an output folder another account can write, that account swaps the project folder for a
// link it owns to a folder of its files, or for that folder itself, while a rename's journal
// waits for the next start: none of its files, folders or links moves, and the stored paths
// keep naming the user's files.
TEST_F(RenameProject, AnInterruptedRenameMovesNothingOfAnotherAccount) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
  fs::permissions(out(), fs::perms::all);
  const fs::path trip = out() / "Trip";
  const fs::path theirs = root() / "theirs";
  const fs::path h = trip / "Highlight cut";
  struct Case {
    const char* what;
    RenameJournal journal;
  } cases[] = {
      {"the project folder", trip_to_beach(out(), {cut_, still_, clip_, trip})},
      {"the cut", {kVideoA, {{cut_.string(), (h / "Beach.mp4").string()}},
                   {{cut_.string(), (h / "Beach.mp4").string()}}, std::nullopt}},
  };
  for (const Case& c : cases) {
    for (Swap how : {Swap::Link, Swap::Theirs}) {
      SCOPED_TRACE(std::string(c.what) + ", " + swap_name(how));
      write_file(theirs / "Highlight cut" / "Trip.mp4", "their video");
      give_to_other_user(theirs);
      const std::set<std::string> their_tree = tree_of(theirs);
      const std::string before = data_->snapshot();
      ASSERT_EQ(write_rename_journal(c.journal), std::nullopt);
      const fs::path where = swap_in(trip, theirs, how);
      ::lchown(trip.c_str(), kOtherUser, kOtherUser);
      library::settle_interrupted_renames();
      EXPECT_EQ(tree_of(where), their_tree);
      EXPECT_EQ(fs::symlink_status(trip).type(),
                how == Swap::Link ? fs::file_type::symlink : fs::file_type::directory);
      EXPECT_FALSE(present(out() / "Beach"));
      EXPECT_FALSE(present(h / "Beach.mp4"));
      EXPECT_EQ(data_->snapshot(), before);
      EXPECT_EQ(clips_file(), clips_text_);
      EXPECT_FALSE(present(journal()));
      EXPECT_EQ(read_file(out() / "Trip.away" / "Highlight cut" / "Trip.mp4"), "made");
      fs::remove_all(trip);
      fs::remove_all(theirs);
      fs::rename(out() / "Trip.away", trip);
    }
  }
}

// A journal is what a start acts on, so only one the user's own Tovu could have written counts:
// one put by another account in a journal folder it can change, or in a folder of its own in
// the journal folder's place, moves nothing and is left where it is.
TEST_F(RenameCut, AJournalAnotherAccountCouldWriteMovesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
  fs::permissions(work(), fs::perms::all);
  const fs::path renames = work() / "renames";
  const fs::path theirs = root() / "theirs";
  const fs::path h = out() / "Trip" / "Highlight cut";
  const RenameJournal planted{kVideoA, {{cut_.string(), (h / "Beach.mp4").string()}},
                              {{cut_.string(), (h / "Beach.mp4").string()}}, std::nullopt};
  const std::string name = std::string(kVideoA) + ".json";
  struct Case {
    const char* what;
    std::function<fs::path()> plant;  // gives where the planted journal is
  } cases[] = {
      {"a link to their folder", [&] { return swap_in(renames, theirs, Swap::Link) / name; }},
      {"their folder", [&] { return swap_in(renames, theirs, Swap::Theirs) / name; }},
      {"their journal in a folder open to all",
       [&] {
         fs::permissions(renames, fs::perms::all);
         fs::rename(theirs / name, renames / name);
         return renames / name;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(h / "Beach.mp4");
    write_file(cut_, "made");
    data_->exec("UPDATE runs SET cut_path = '" + cut_.string() + "'");
    fs::create_directories(renames);
    fs::permissions(renames, fs::perms::owner_all);
    write_file(theirs / name, write_record(planted).dump());
    give_to_other_user(theirs);
    const std::string before = data_->snapshot();
    const fs::path journal_at = c.plant();
    library::settle_interrupted_renames();
    EXPECT_TRUE(present(cut_));
    EXPECT_FALSE(present(h / "Beach.mp4"));
    EXPECT_EQ(data_->snapshot(), before);
    EXPECT_TRUE(present(journal_at));
    fs::remove_all(renames);
    fs::remove_all(theirs);
    fs::remove_all(work() / "renames.away");
  }
}

// A journal that is not whole stands for a rename that moved nothing; one whose rename is
// still running (its lock held) is left to it; the next rename of the project settles its
// journal first.
TEST_F(RenameCut, JournalsTornHeldOrLeftForTheNextRename) {
  const std::string before = data_->snapshot();
  write_file(journal(), R"({"file_hash":")" + std::string(kVideoA) + R"(","moves":[{"fr)");
  library::settle_interrupted_renames();
  EXPECT_FALSE(present(journal()));
  EXPECT_TRUE(present(cut_));
  EXPECT_EQ(data_->snapshot(), before);

  const RenameJournal moving = trip_to_beach(out(), {cut_, still_, clip_, out() / "Trip"});
  ASSERT_EQ(write_rename_journal(moving), std::nullopt);
  fs::rename(out() / "Trip", out() / "Beach");
  // Held by a rename in progress, or by a job making things in the project's folder (one that
  // holds its mark already: a job settles a journal before it takes the mark).
  static fs::path job_mark;
  job_mark = work() / "renames" / (std::string(kVideoA) + ".job");
  for (auto hold : {lock_project_renames, +[](const std::string&, bool, std::string& error) {
                      return FileLock::acquire_shared(job_mark, error);
                    }}) {
    std::string error;
    std::optional<FileLock> held = hold(kVideoA, true, error);
    ASSERT_TRUE(held) << error;
    library::settle_interrupted_renames();
    EXPECT_TRUE(present(journal()));
    EXPECT_EQ(stored("cut_path"), cut_.string());
  }

  // The cut is renamed in the folder the settled rename left it in.
  const fs::path beach = out() / "Beach";
  EXPECT_EQ(library::rename_cut(run_state_, kVideoA, "Sunset", std::nullopt),
            (beach / "Highlight cut" / "Sunset.mp4").string());
  EXPECT_EQ(stored("output_dir"), beach.string());
  EXPECT_EQ(data_->text("SELECT output_path FROM stills"),
            (beach / "Stills" / "Sunset_still1.jpg").string());
  EXPECT_EQ(names()[kVideoA].folder, "Beach");
  EXPECT_FALSE(present(journal()));
}

// A real `tovu-desktop call` killed partway through a rename, at points held open by a lock
// that the step after them waits for; the next start settles what it left.
class KilledRename : public RenameProject {
 protected:
  // Starts the command, waits until `reached` (at most ten seconds) and kills it.
  void kill_when(const std::vector<std::string>& argv, const std::function<bool()>& reached) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool there = false;
    while (!(there = reached()) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(there) << "the rename never got there";
    EXPECT_TRUE(WIFSIGNALED(status)) << "the rename ended before it was killed";
  }
  std::vector<std::string> call(const std::string& command, const std::string& name) {
    return {TOVU_DESKTOP_EXE, "call", command,
            R"({"fileHash":")" + std::string(kVideoA) + R"(","name":")" + name + R"("})"};
  }
  // The next start: any command, run to its end.
  void next_start() { EXPECT_EQ(run_process({TOVU_DESKTOP_EXE, "call", "settings"}).status, 0); }
};

TEST_F(KilledRename, AProjectRenameKilledAtAnyStepEndsNamingOneFolder) {
  // After the folder moved, before the clips file (its lock is held).
  {
    std::string error;
    auto clips_lock = FileLock::acquire(
        lock_path_for(work() / "clips" / (std::string(kVideoA) + ".json")), error);
    ASSERT_TRUE(clips_lock) << error;
    kill_when(call("rename_project", "Beach"), [&] { return !present(out() / "Trip"); });
  }
  next_start();
  expect_one_folder("Beach");
  EXPECT_EQ(names()[kVideoA].folder, "Beach");

  // After the clips file, before the database (a write is held open on it).
  {
    sql::Database holder(data_->path().string(), SQLITE_OPEN_READWRITE);
    holder.exec("BEGIN IMMEDIATE");
    kill_when(call("rename_project", "Sea"),
              [&] { return clips_file().find("/Sea/") != std::string::npos; });
    holder.exec("ROLLBACK");
  }
  next_start();
  expect_one_folder("Sea");
  EXPECT_EQ(names()[kVideoA].folder, "Sea");

  // After the database, before the settings (their lock is held).
  {
    std::string error;
    auto settings_lock = FileLock::acquire(lock_path_for(work() / "settings.json"), error);
    ASSERT_TRUE(settings_lock) << error;
    kill_when(call("rename_project", "Lake"),
              [&] { return stored("output_dir") == (out() / "Lake").string(); });
  }
  next_start();
  expect_one_folder("Lake");
  EXPECT_EQ(names()[kVideoA].folder, "Lake");
  EXPECT_EQ(names()[kVideoA].name, "Lake");

  // And renaming goes on from there.
  RunResult again = run_process(call("rename_project", "Hill"));
  EXPECT_EQ(again.status, 0) << again.err;
  expect_one_folder("Hill");
}

TEST_F(KilledRename, ACutRenameKilledBeforeTheDatabaseEndsNamingTheFilesThatAreThere) {
  const fs::path h = out() / "Trip" / "Highlight cut";
  {
    sql::Database holder(data_->path().string(), SQLITE_OPEN_READWRITE);
    holder.exec("BEGIN IMMEDIATE");
    kill_when(call("rename_cut", "Beach"), [&] { return present(h / "Beach.mp4"); });
    holder.exec("ROLLBACK");
  }
  next_start();
  const std::string cut = stored("cut_path");
  EXPECT_TRUE(present(fs::path(cut))) << cut;
  EXPECT_TRUE(present(fs::path(data_->text("SELECT output_path FROM stills").value_or(""))));
  EXPECT_FALSE(present(journal()));
  RunResult again = run_process(call("rename_cut", "Sea"));
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(stored("cut_path"), (h / "Sea.mp4").string());
  EXPECT_TRUE(present(h / "Sea.mp4"));
}

}  // namespace
}  // namespace tovu::testing
