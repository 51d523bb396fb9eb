// recut and restill on real rows after the user's edits, as the app's cut and stills commands
// leave them.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>

#include "engine_test.hpp"
#include "folders/app_db.hpp"
#include "lib/child_process.hpp"
#include "lib/sqlite.hpp"
#include "naming/rename_journal.hpp"
#include "support/fuse_mount.hpp"
#include "support/other_account.hpp"
#include "support/processes.hpp"
#include "support/temp_env.hpp"

namespace tovu::standin::testing {
namespace {

class CutEdit : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    EngineRun run =
        run_engine({"process", fixture("talk.mp4").string(), "--project-folder", "--no-draft",
                    "--duration", "6s", "--prefer", "auto", "--stills", "2"});
    ASSERT_EQ(run.status, 0) << run.err;
  }
  void exec(const std::string& sql) {
    sql::Database database((work() / "tovu.db").string(), SQLITE_OPEN_READWRITE);
    database.exec(sql);
  }
  // The app's own reading of whether the cut changed since the last render.
  bool needs_recut() {
    std::string current = query(
        "SELECT group_concat(id, ',') FROM (SELECT id FROM segments WHERE run_id = 1 AND "
        "(auto_selected = 1 OR user_added = 1) AND (user_kept IS NULL OR user_kept != 0) ORDER BY "
        "id)");
    if (current != query("SELECT cut_signature FROM runs WHERE id = 1")) return true;
    if (count("SELECT COUNT(*) FROM segments WHERE run_id = 1 AND (auto_selected = 1 OR user_added "
              "= 1) "
              "AND (user_kept IS NULL OR user_kept != 0) AND user_start_ms IS NOT NULL AND "
              "user_end_ms IS NOT NULL AND (user_start_ms != COALESCE(cut_start_ms, start_ms) OR "
              "user_end_ms != COALESCE(cut_end_ms, end_ms))") > 0) {
      return true;
    }
    if (query("SELECT COALESCE(joins, 'cut') FROM runs") !=
        query("SELECT COALESCE(rendered_joins, 'cut') FROM runs")) {
      return true;
    }
    std::string holds = query(
        "SELECT group_concat(id, ',') FROM (SELECT h.id FROM holds h JOIN segments s ON s.id = "
        "h.segment_id WHERE s.run_id = 1 AND h.current = 1 AND h.status = 'ready' AND h.quality IN "
        "('held','partly') ORDER BY h.id)");
    return holds != query("SELECT COALESCE(rendered_holds, '') FROM runs");
  }
};

TEST_F(CutEdit, RecutRendersTheEditedCutOverTheOldFile) {
  fs::path cut = query("SELECT cut_path FROM runs");
  auto before = fs::last_write_time(cut);
  std::string first = query("SELECT MIN(id) FROM segments WHERE auto_selected = 1");
  std::string loud = query("SELECT id FROM segments WHERE auto_selected = 1 AND start_ms = 6000");
  // Take one moment out, trim the loud one, add one by hand, ask for fades.
  exec("UPDATE segments SET user_kept = 0 WHERE id = " + first);
  exec("UPDATE segments SET user_start_ms = 6500, user_end_ms = 7900 WHERE id = " + loud);
  exec(
      "INSERT INTO segments (run_id, source_file, file_hash, start_ms, end_ms, user_added, "
      "user_start_ms, user_end_ms, created_at) SELECT 1, source_file, file_hash, 12000, 13000, 1, "
      "12000, 13000, 't' FROM segments LIMIT 1");
  exec("UPDATE runs SET joins = 'fade'");
  ASSERT_TRUE(needs_recut());

  EngineRun run =
      run_engine({"recut", "1", "--look",
                  "{\"format\":\"9:16\",\"frame\":\"centre\",\"music\":null,\"overlay\":{"
                  "\"bar\":true,\"captions\":\"none\"}}"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.last("done")["cut_path"], cut.string());
  EXPECT_FALSE(needs_recut());
  EXPECT_NE(fs::last_write_time(cut), before);
  EXPECT_EQ(query("SELECT rendered_joins FROM runs"), "fade");
  EXPECT_EQ(query("SELECT cut_start_ms || '-' || cut_end_ms FROM segments WHERE id = " + loud),
            "6500-7900");
  EXPECT_EQ(query("SELECT json_extract(settings, '$.look.format') FROM runs"), "9:16");
  auto size = tovu::testing::run_process({"ffprobe", "-v", "error", "-show_entries",
                                          "stream=width,height", "-of", "csv=p=0", cut.string()});
  EXPECT_EQ(size.out.substr(0, 8), "720,1280");
  EXPECT_EQ(run_engine({"recut", "99"}).status, 4);
}

// The captions a recut's look asks for are burned in or left out as asked, whatever the first
// make of the highlight did; a recut without a look keeps the look it was last made with.
TEST_F(CutEdit, RecutBurnsTheCaptionsItsLookAsksFor) {
  use_caption_font();
  fs::path cut = query("SELECT cut_path FROM runs");
  auto picture = [&] {
    auto md5 = tovu::testing::run_process({"ffmpeg", "-nostdin", "-v", "error", "-i",
                                           cut.string(), "-map", "0:v", "-f", "md5", "-"});
    EXPECT_EQ(md5.status, 0) << md5.err;
    return md5.out;
  };
  auto recut = [&](std::vector<std::string> line) {
    EngineRun run = run_engine(line);
    EXPECT_EQ(run.status, 0) << run.err;
    return picture();
  };
  auto look = [](const char* captions) {
    return std::string(R"({"format":"source","frame":"fit","music":null,"overlay":{"captions":")") +
           captions + R"("}})";
  };
  const std::string plain = recut({"recut", "1", "--look", look("none")});
  const std::string captioned = recut({"recut", "1", "--look", look("bold")});
  EXPECT_NE(captioned, plain) << "the captions asked for were not burned in";
  EXPECT_EQ(recut({"recut", "1"}), captioned) << "the stored look's captions were dropped";
  EXPECT_EQ(recut({"recut", "1", "--look", look("none")}), plain);
}

// A cut whose name fills what the drive allows (named so elsewhere, or by an older Tovu) is
// made again over itself: the partial file written beside it takes a shorter name.
TEST_F(CutEdit, RecutWritesOverACutWhoseNameFillsTheDrivesLimit) {
  fs::path cut = query("SELECT cut_path FROM runs");
  std::string long_name;
  while (long_name.size() + 3 + 4 <= 255) long_name += "\u6d77";
  fs::path renamed = cut.parent_path() / (long_name + ".mp4");
  ASSERT_GT(renamed.filename().string().size(), 250u);
  fs::rename(cut, renamed);
  exec("UPDATE runs SET cut_path = '" + renamed.string() + "'");
  auto before = fs::last_write_time(renamed);
  exec("UPDATE segments SET user_kept = 0 WHERE id = (SELECT MIN(id) FROM segments WHERE "
       "auto_selected = 1)");
  EngineRun run = run_engine({"recut", "1"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.last("done")["cut_path"], renamed.string());
  EXPECT_NE(fs::last_write_time(renamed), before);
  for (const auto& entry : fs::directory_iterator(cut.parent_path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".tovu-partial"))
        << entry.path() << " was left behind";
}

// A recut writes over the run's cut and captions only while each is still the file Tovu wrote
// there: a file the user put under the name (their own edit of the cut, their own captions)
// stays byte for byte, and the cut with its captions takes the next free name.
TEST_F(CutEdit, RecutLeavesWhatCameUnderTheCutsNamesAlone) {
  const fs::path cut = query("SELECT cut_path FROM runs");
  const fs::path folder = cut.parent_path();
  auto recut = [&](std::vector<std::string> line) {
    EngineRun run = run_engine(line);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::string made = run.last("done")["cut_path"].get<std::string>();
    EXPECT_EQ(query("SELECT cut_path FROM runs WHERE id = 1"), made);
    return fs::path(made);
  };
  // Its own cut, again and again, is made over itself.
  EXPECT_EQ(recut({"recut", "1"}), cut);
  EXPECT_EQ(recut({"recut", "1"}), cut);

  // The user deleted the cut and put their own edit under its name.
  fs::remove(cut);
  tovu::testing::write_file(cut, "the user's own edit");
  const fs::path second = recut({"recut", "1"});
  EXPECT_EQ(second, folder / "talk (2).mp4");
  EXPECT_TRUE(tovu::testing::read_file(cut) == "the user's own edit")
      << "the user's file was written over";

  // Captions of the user's own beside the cut now in use: the captioned recut takes a new name
  // for both, and the cut it replaces, Tovu's own, goes (no record would name it).
  tovu::testing::write_file(folder / "talk (2).srt", "the user's own captions");
  const std::string captions =
      R"({"format":"source","frame":"fit","music":null,"overlay":{"captions":"bold"}})";
  const fs::path third = recut({"recut", "1", "--look", captions});
  EXPECT_EQ(third, folder / "talk (3).mp4");
  EXPECT_TRUE(fs::exists(folder / "talk (3).srt"));
  EXPECT_EQ(tovu::testing::read_file(folder / "talk (2).srt"), "the user's own captions");
  EXPECT_FALSE(fs::exists(second));
  EXPECT_TRUE(tovu::testing::read_file(cut) == "the user's own edit")
      << "the user's file was written over";
  // And the new cut and captions are the run's own again.
  EXPECT_EQ(recut({"recut", "1"}), third);

  // A run of an older Tovu's, which recorded no more than its cut's path, has its cut made over
  // itself as before, and is then recorded.
  exec("UPDATE runs SET settings = json_remove(settings, '$.written')");
  EXPECT_EQ(recut({"recut", "1"}), third);
  EXPECT_FALSE(fs::exists(folder / "talk (4).mp4"));
  EXPECT_NE(query("SELECT json_extract(settings, '$.written.cut.inode') FROM runs"), "");
}

// A file the user puts under the cut's name while the recut renders stays as it is: the recut
// fails rather than write over it, and the run still names its cut there.
TEST_F(CutEdit, RecutLeavesAFileThatCameUnderTheCutsNameWhileItRendered) {
  const fs::path cut = query("SELECT cut_path FROM runs");
  const fs::path tools = root() / "tools";
  fs::create_directories(tools);
  auto real = [](const char* tool) { return tovu::find_in_path(tool)->string(); };
  tovu::testing::write_program(tools / "ffprobe", "exec '" + real("ffprobe") + "' \"$@\"\n");
  const fs::path once = tools / "replaced";
  tovu::testing::write_program(
      tools / "ffmpeg", "'" + real("ffmpeg") + "' \"$@\" || exit $?\n[ -e '" + once.string() +
                            "' ] && exit 0\ntouch '" + once.string() + "'\nrm -f '" + cut.string() +
                            "'\nprintf mine > '" + cut.string() + "'\n");
  env_.set("TOVU_FFMPEG_DIR", tools.string());
  EngineRun run = run_engine({"recut", "1"});
  env_.unset("TOVU_FFMPEG_DIR");
  ASSERT_TRUE(fs::exists(once));
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_TRUE(tovu::testing::read_file(cut) == "mine") << "the user's file was written over";
  EXPECT_EQ(query("SELECT cut_path FROM runs"), cut.string());
  for (const auto& entry : fs::directory_iterator(cut.parent_path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".tovu-partial"))
        << entry.path() << " was left behind";
}

TEST_F(CutEdit, RecutUsesTheRunsUsableHolds) {
  std::string loud = query("SELECT id FROM segments WHERE auto_selected = 1 AND start_ms = 6000");
  ASSERT_EQ(run_engine({"hold", loud, "--seed", "6.5,0.6,0.2,0.9,0.9"}).status, 0);
  ASSERT_TRUE(needs_recut());
  ASSERT_EQ(run_engine({"recut", "1"}).status, 0);
  EXPECT_EQ(query("SELECT rendered_holds FROM runs"), query("SELECT id FROM holds"));
  EXPECT_FALSE(needs_recut());
}

TEST_F(CutEdit, RestillTakesAnUnusedFrameAndDropsTheOldStill) {
  std::string still =
      query("SELECT id FROM stills WHERE output_path IS NOT NULL ORDER BY frame_ms LIMIT 1");
  fs::path old_path = query("SELECT output_path FROM stills WHERE id = " + still);
  EngineRun run = run_engine({"restill", still});
  ASSERT_EQ(run.status, 0) << run.err;
  fs::path fresh = run.last("done")["path"].get<std::string>();
  EXPECT_EQ(fresh, out() / "talk" / "Stills" / "talk_still3.jpg");
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_EQ(
      query("SELECT chosen || user_added FROM stills WHERE output_path = '" + fresh.string() + "'"),
      "01");
  EXPECT_EQ(count("SELECT COUNT(*) FROM stills s JOIN stills o ON s.run_id = o.run_id AND s.id != "
                  "o.id AND s.frame_ms = o.frame_ms"),
            0);
  // The old one is dropped as remove_still drops it.
  EXPECT_EQ(query("SELECT user_kept FROM stills WHERE id = " + still), "0");
  fs::path dropped = old_path.parent_path() / "discarded" / old_path.filename();
  EXPECT_EQ(query("SELECT output_path FROM stills WHERE id = " + still), dropped.string());
  EXPECT_TRUE(fs::exists(dropped));
  EXPECT_FALSE(fs::exists(old_path));
  // Again on the new still: the next number, another frame.
  std::string next = query("SELECT id FROM stills WHERE user_added = 1");
  EngineRun again = run_engine({"restill", next});
  ASSERT_EQ(again.status, 0);
  EXPECT_EQ(fs::path(again.last("done")["path"].get<std::string>()).filename(), "talk_still4.jpg");
  EXPECT_EQ(run_engine({"restill", "999"}).status, 4);
}

// A still dropped twice before the page read it again lies in "discarded/discarded": the new
// still is made in the run's stills folder all the same.
TEST_F(CutEdit, RestillOfAStillDroppedTwiceMakesTheNewOneInTheStillsFolder) {
  std::string still =
      query("SELECT id FROM stills WHERE output_path IS NOT NULL ORDER BY frame_ms LIMIT 1");
  const fs::path old_path = query("SELECT output_path FROM stills WHERE id = " + still);
  const fs::path twice = old_path.parent_path() / "discarded" / "discarded" / old_path.filename();
  fs::create_directories(twice.parent_path());
  fs::rename(old_path, twice);
  exec("UPDATE stills SET user_kept = 0, output_path = '" + twice.string() + "' WHERE id = " +
       still);
  EngineRun run = run_engine({"restill", still});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(fs::path(run.last("done")["path"].get<std::string>()),
            out() / "talk" / "Stills" / "talk_still3.jpg");
  EXPECT_FALSE(fs::exists(out() / "talk" / "Stills" / "discarded" / "talk_still3.jpg"));
}

// A still with no picture yet, of a run that recorded no folder (as an older Tovu wrote it), is
// made in the project its cut lies in, never loose in the output folder of now; a run with
// neither takes the video's project folder as a recut does.
TEST_F(CutEdit, RestillOfAStillWithoutAPictureStaysInTheProject) {
  exec("UPDATE runs SET output_dir = NULL");
  std::string still =
      query("SELECT id FROM stills WHERE output_path IS NOT NULL ORDER BY frame_ms LIMIT 1");
  exec("UPDATE stills SET output_path = NULL WHERE id = " + still);
  EngineRun run = run_engine({"restill", still});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(fs::path(run.last("done")["path"].get<std::string>()),
            out() / "talk" / "Stills" / "talk_still3.jpg");
  EXPECT_FALSE(fs::exists(out() / "Stills"));

  // No cut either: the folder the video's things were made in stays its project.
  exec("UPDATE runs SET cut_path = NULL");
  std::string next = query("SELECT id FROM stills WHERE user_added = 1");
  exec("UPDATE stills SET output_path = NULL WHERE id = " + next);
  EngineRun again = run_engine({"restill", next});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(fs::path(again.last("done")["path"].get<std::string>()).parent_path(),
            out() / "talk" / "Stills");
  EXPECT_FALSE(fs::exists(out() / "Stills"));
}

// A run that recorded neither folder nor cut (as an older Tovu wrote it) is recut into the
// video's project folder, the one named after it, never into a folder named by its hash.
TEST_F(CutEdit, RecutOfARunWithoutAFolderOrCutGoesToTheVideosProject) {
  exec("UPDATE runs SET output_dir = NULL, cut_path = NULL");
  EngineRun run = run_engine({"recut", "1"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(fs::path(run.last("done")["cut_path"].get<std::string>()).parent_path(),
            out() / "talk" / "Highlight cut");
  EXPECT_EQ(query("SELECT output_dir FROM runs WHERE id = 1"), (out() / "talk").string());
}

// A project the user moved to another disk, behind a link of their own where it was, is still
// theirs: a recut follows the link and renders into the moved folder.
TEST_F(CutEdit, RecutFollowsTheUsersOwnLinkToAMovedProject) {
  const fs::path disk = root() / "disk2";
  fs::create_directories(disk);
  fs::rename(out() / "talk", disk / "talk");
  fs::create_directory_symlink(disk / "talk", out() / "talk");
  exec("UPDATE segments SET user_kept = 0 WHERE id = (SELECT MIN(id) FROM segments WHERE run_id = "
       "1 AND auto_selected = 1)");
  const std::string before = tovu::testing::read_file(disk / "talk" / "Highlight cut" / "talk.mp4");
  EngineRun run = run_engine({"recut", "1"});
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_FALSE(tovu::testing::read_file(disk / "talk" / "Highlight cut" / "talk.mp4") == before);
  EXPECT_TRUE(fs::is_symlink(out() / "talk"));
}

// A swap reads its still's row again when it ends, under the lock the app's drop and keep take:
// a drop made while the new picture renders is kept, and the row names the picture where it
// is. When its last write fails, both pictures are where they were before.
TEST_F(CutEdit, RestillWritesWhatTheRowSaysNowAndPutsBackWhatItMovedOnFailure) {
  const fs::path tools = root() / "tools";
  fs::create_directories(tools);
  auto real = [](const char* tool) { return tovu::find_in_path(tool)->string(); };
  tovu::testing::write_program(tools / "ffprobe", "exec '" + real("ffprobe") + "' \"$@\"\n");
  std::string still =
      query("SELECT id FROM stills WHERE output_path IS NOT NULL ORDER BY frame_ms LIMIT 1");
  const fs::path old_path = query("SELECT output_path FROM stills WHERE id = " + still);
  const fs::path dropped = old_path.parent_path() / "discarded" / old_path.filename();
  // The drop lands right after the new picture is rendered, as the app makes it.
  const fs::path once = tools / "dropped";
  tovu::testing::write_program(
      tools / "ffmpeg",
      "'" + real("ffmpeg") + "' \"$@\" || exit $?\n[ -e '" + once.string() +
          "' ] && exit 0\ntouch '" + once.string() + "'\nmkdir -p '" +
          dropped.parent_path().string() + "' && mv '" + old_path.string() + "' '" +
          dropped.string() + "'\nsqlite3 '" + (work() / "tovu.db").string() +
          "' \"UPDATE stills SET user_kept = 0, output_path = '" + dropped.string() +
          "' WHERE id = " + still + "\"\n");
  env_.set("TOVU_FFMPEG_DIR", tools.string());
  EngineRun run = run_engine({"restill", still});
  ASSERT_EQ(run.status, 0) << run.out;
  ASSERT_TRUE(fs::exists(once));
  EXPECT_EQ(query("SELECT output_path FROM stills WHERE id = " + still), dropped.string());
  EXPECT_TRUE(fs::exists(dropped));
  env_.unset("TOVU_FFMPEG_DIR");

  // The last write refused: nothing stays moved, and no picture is left that no row names.
  std::string kept = query("SELECT id FROM stills WHERE user_added = 1");
  const fs::path kept_path = query("SELECT output_path FROM stills WHERE id = " + kept);
  exec("CREATE TRIGGER refuse BEFORE INSERT ON stills BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const auto stills_before = tovu::testing::tree_of(kept_path.parent_path());
  EngineRun refused = run_engine({"restill", kept});
  EXPECT_NE(refused.status, 0);
  EXPECT_TRUE(fs::exists(kept_path));
  EXPECT_EQ(query("SELECT output_path FROM stills WHERE id = " + kept), kept_path.string());
  EXPECT_EQ(tovu::testing::tree_of(kept_path.parent_path()), stills_before);
}

// A swap whose old picture lies on a drive that has stopped answering (the still's row came to
// name a picture on a stick while the new one rendered) moves that picture before it takes the
// database for its rows: another writer goes on meanwhile. Once the drive answers, the old
// picture is in "discarded" on the stick and the rows name where both pictures are; where the
// writer changed the still's own row meanwhile, the stick's picture goes back and the picture
// the row names now is dropped.
TEST_F(CutEdit, AnOldPictureOnAStuckDriveHoldsUpNoOtherWriter) {
  const fs::path tools = root() / "tools";
  fs::create_directories(tools);
  auto real = [](const char* tool) { return tovu::find_in_path(tool)->string(); };
  tovu::testing::write_program(tools / "ffprobe", "exec '" + real("ffprobe") + "' \"$@\"\n");
  env_.set("TOVU_FFMPEG_DIR", tools.string());
  struct Case {
    const char* kind;
    bool same_still;  // the writer puts the still's row back to the picture it named first
  };
  const Case cases[] = {{"bindfs", false}, {"exfat", false}, {"bindfs", true}, {"exfat", true}};
  int n = 0;
  for (const Case& c : cases) {
    ++n;
    SCOPED_TRACE(std::string(c.kind) + (c.same_still ? ", the still's own row" : ", a rating"));
    const std::string still = query(
        "SELECT id FROM stills WHERE output_path IS NOT NULL AND output_path NOT LIKE "
        "'%/discarded/%' ORDER BY id LIMIT 1");
    ASSERT_NE(still, "");
    const fs::path at = root() / ("stick-" + std::to_string(n));
    std::string why;
    auto drive = tovu::testing::StoppableDrive::of_kind(c.kind, at, why, true);
    if (!drive) GTEST_SKIP() << why;
    const fs::path old_path = query("SELECT output_path FROM stills WHERE id = " + still);
    const fs::path on_stick = at / "Trip" / "Stills" / old_path.filename();
    fs::create_directories(on_stick.parent_path());
    fs::copy_file(old_path, on_stick);
    // The row names the picture on the stick once the new picture is rendered.
    const fs::path once = tools / ("moved-" + std::to_string(n));
    tovu::testing::write_program(
        tools / "ffmpeg",
        "'" + real("ffmpeg") + "' \"$@\" || exit $?\n[ -e '" + once.string() +
            "' ] && exit 0\ntouch '" + once.string() + "'\nsqlite3 '" +
            (work() / "tovu.db").string() + "' \"UPDATE stills SET output_path = '" +
            on_stick.string() + "' WHERE id = " + still + "\"\n");
    drive->stop();
    ChildSpec spec;
    spec.argv = {TOVU_STANDIN_EXE, "restill", still};
    spec.own_process_group = true;
    spec.stdout_mode = spec.stderr_mode = OutputMode::Null;
    ChildProcess swap = ChildProcess::start(spec);
    const bool asked =
        tovu::testing::a_thread_waits_on_a_drive(std::chrono::seconds(120), swap.pid());
    // The other writer, with the app's own wait for the database.
    const std::string write =
        c.same_still ? "UPDATE stills SET output_path = '" + old_path.string() + "' WHERE id = " +
                           still
                     : "UPDATE runs SET user_rating = " + std::to_string(n);
    std::string refused;
    if (asked) {
      AppDb opened = open_app_db();
      if (auto* app = std::get_if<EngineDb>(&opened)) {
        try {
          sql::Transaction writing(*app, true);
          app->prepare(write).run();
          writing.commit();
        } catch (const sql::Error& e) {
          refused = e.what();
        }
      } else {
        refused = "the database could not be opened";
      }
    }
    drive->resume();
    auto status = swap.wait_for(std::chrono::seconds(120));
    if (!status) swap.kill_group();
    ASSERT_TRUE(status) << "the swap did not end once the drive answered";
    ASSERT_TRUE(asked) << "the swap never asked the drive";
    EXPECT_EQ(refused, "") << "the other writer waited for the drive";
    EXPECT_EQ(status->code, 0);
    if (!c.same_still) {
      EXPECT_EQ(query("SELECT user_rating FROM runs"), std::to_string(n));
    }
    const fs::path gone = c.same_still ? old_path : on_stick;
    const fs::path stays = c.same_still ? on_stick : old_path;
    const fs::path dropped = gone.parent_path() / "discarded" / gone.filename();
    EXPECT_EQ(query("SELECT output_path FROM stills WHERE id = " + still), dropped.string());
    EXPECT_EQ(query("SELECT user_kept FROM stills WHERE id = " + still), "0");
    EXPECT_TRUE(fs::exists(dropped));
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(fs::exists(stays));
    EXPECT_FALSE(fs::exists(stays.parent_path() / "discarded" / stays.filename()));
  }
}

// Two swaps at once never write one picture: the number a running job claimed (its claim beside
// the name, locked while that job lives) is passed over by the other, and the claim is left to
// its job. A claim nobody holds was left by a job that died (cancelled, killed, the power cut):
// it goes, with the dead job's partial picture, and the number is used.
TEST_F(CutEdit, ASwapPassesOverAStillNumberOnlyWhileItsClaimerLives) {
  const fs::path stills = out() / "talk" / "Stills";
  struct Case {
    bool alive;
    const char* claimed;  // the number the swap would take next
    const char* made;
  };
  const Case cases[] = {{false, "talk_still3.jpg", "talk_still3.jpg"},
                        {true, "talk_still4.jpg", "talk_still5.jpg"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alive ? "a running job's claim" : "a dead job's claim");
    const fs::path claim = stills / (std::string(".tovu-partial-claim-") + c.claimed);
    const fs::path partial = stills / (std::string(".tovu-partial-99999-abcdef-") + c.claimed);
    tovu::testing::write_file(claim, "");
    tovu::testing::write_file(partial, std::string(4096, 'x'));
    UniqueFd holder(::open(claim.c_str(), O_RDONLY | O_CLOEXEC));
    UniqueFd writer(::open(partial.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(holder && writer);
    if (c.alive) {
      ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);
      ASSERT_EQ(::flock(writer.get(), LOCK_EX), 0);
    }
    std::string still =
        query("SELECT id FROM stills WHERE output_path IS NOT NULL ORDER BY frame_ms LIMIT 1");
    EngineRun run = run_engine({"restill", still});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(fs::path(run.last("done")["path"].get<std::string>()).filename(), c.made);
    EXPECT_EQ(fs::exists(claim), c.alive);
    EXPECT_EQ(fs::exists(partial), c.alive);
    EXPECT_EQ(fs::exists(stills / c.claimed), !c.alive);
  }
}

// A swap whose caller holds the project's job mark never waits for the project's rename lock:
// a deletion holding that lock while it stops the swap's job would wait for it in turn. The
// swap ends with the lock held elsewhere, and its picture is made.
TEST_F(CutEdit, ASwapEndsWhileTheProjectsRenameLockIsHeld) {
  const std::string still =
      query("SELECT id FROM stills WHERE output_path IS NOT NULL ORDER BY frame_ms LIMIT 1");
  const std::string hash = query("SELECT file_hash FROM stills WHERE id = " + still);
  std::string error;
  std::optional<FileLock> mark = hold_project_folder(hash, error);
  ASSERT_TRUE(mark) << error;
  std::optional<FileLock> renames = lock_project_renames(hash, true, error);
  ASSERT_TRUE(renames) << error;
  ChildSpec spec;
  spec.argv = {TOVU_STANDIN_EXE, "restill", still};
  spec.own_process_group = true;
  spec.stdout_mode = spec.stderr_mode = OutputMode::Null;
  ChildProcess swap = ChildProcess::start(spec);
  auto status = swap.wait_for(std::chrono::seconds(120));
  if (!status) swap.kill_group();
  ASSERT_TRUE(status) << "the swap waited for the rename lock";
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stills WHERE user_added = 1"), 1);
}

}  // namespace
}  // namespace tovu::standin::testing
