// process on generated videos: the run, its moments and stills in tovu.db, the highlight and
// stills in the project folder, and the progress the app shows.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <algorithm>

#include "analysis.hpp"
#include "engine_test.hpp"
#include "lib/child_process.hpp"
#include "lib/digest.hpp"
#include "support/fuse_mount.hpp"
#include "support/processes.hpp"
#include "support/temp_env.hpp"

namespace tovu::standin::testing {
namespace {

class Process : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    env_.set("TOVU_STANDIN_NOW", "2026-03-07T09:05:03+00:00");
  }
  EngineRun process(const std::vector<std::string>& paths, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"process"};
    args.insert(args.end(), paths.begin(), paths.end());
    for (const char* word : {"--project-folder", "--no-draft", "--duration", "6s", "--prefer",
                             "auto", "--stills", "3"}) {
      args.push_back(word);
    }
    args.insert(args.end(), extra.begin(), extra.end());
    return run_engine(args);
  }
};

double probe_duration(const fs::path& file) {
  auto result = tovu::testing::run_process({"ffprobe", "-v", "error", "-show_entries",
                                            "format=duration", "-of", "csv=p=0", file.string()});
  return result.status == 0 ? std::atof(result.out.c_str()) : -1;
}

std::vector<fs::path> partials_under(const fs::path& root) {
  std::vector<fs::path> found;
  if (!fs::exists(root)) return found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.path().filename().string().rfind(".tovu-partial-", 0) == 0)
      found.push_back(entry.path());
  }
  return found;
}

TEST_F(Process, MakesARunWithMomentsStillsAndAPlayableHighlight) {
  fs::path talk = fixture("talk.mp4");
  EngineRun run = process({talk.string()}, {"--use-premade"});
  ASSERT_EQ(run.status, 0) << run.err;

  std::vector<std::string> want = {"probe",  "analyse",  "candidates", "rank",
                                   "select", "assemble", "stills",     "done"};
  std::vector<std::string> stages = run.stages();
  auto at = stages.begin();
  for (const auto& stage : want) {
    at = std::find(at, stages.end(), stage);
    EXPECT_NE(at, stages.end()) << stage << " missing or out of order";
  }
  EXPECT_EQ(std::count(stages.begin(), stages.end(), "draft"), 0);  // --no-draft
  EXPECT_EQ(run.last("candidates")["maybe"][0]["title"], nullptr);
  Json done = run.last("done");
  fs::path cut = done["cut_path"].get<std::string>();
  EXPECT_EQ(cut, out() / "talk" / "Highlight cut" / "talk.mp4");
  EXPECT_EQ(done["stills_dir"], (out() / "talk" / "Stills").string());
  EXPECT_EQ(done["cost_usd"], 0.0);

  EXPECT_EQ(query("SELECT file_hash FROM runs"), hash_video_file(talk));
  EXPECT_EQ(query("SELECT source_file FROM runs"), talk.string());
  EXPECT_EQ(query("SELECT created_at FROM runs"), "2026-03-07T09:05:03+00:00");
  EXPECT_EQ(query("SELECT output_dir FROM runs"), (out() / "talk").string());
  EXPECT_EQ(query("SELECT duration_s = 20.0 FROM runs"), "1");
  EXPECT_EQ(query("SELECT cut_path FROM runs"), cut.string());
  EXPECT_EQ(query("SELECT cut_signature FROM runs"),
            query("SELECT group_concat(id, ',') FROM (SELECT id FROM segments WHERE auto_selected "
                  "= 1 ORDER BY id)"));
  // The settings members the app reads, with their types.
  EXPECT_EQ(query("SELECT json_type(settings, '$.stills_asked') FROM runs"), "integer");
  EXPECT_EQ(query("SELECT json_extract(settings, '$.target_s') FROM runs"), "6.0");
  EXPECT_EQ(query("SELECT json_array_length(settings, '$.manual_times') FROM runs"), "0");

  // The loud stretch (6 to 8 s) is the best moment and in the cut.
  EXPECT_EQ(count("SELECT COUNT(*) FROM segments WHERE heuristic_score IS NULL"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM segments WHERE auto_selected = 1 AND cut_start_ms <= 6250 "
                  "AND cut_end_ms >= 7750"),
            1);
  EXPECT_EQ(count("SELECT start_ms FROM segments ORDER BY heuristic_score DESC LIMIT 1"), 6000);
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM segments WHERE auto_selected = 0 AND cut_start_ms IS NOT NULL"),
      0);
  long long cut_ms =
      count("SELECT SUM(cut_end_ms - cut_start_ms) FROM segments WHERE auto_selected = 1");
  EXPECT_GE(cut_ms, 6000);
  EXPECT_NEAR(probe_duration(cut), cut_ms / 1000.0, 0.25);

  // Three stills written, numbered in time order; the others only considered.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stills WHERE chosen = 1 AND output_path IS NOT NULL"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stills WHERE chosen = 0 AND output_path IS NOT NULL"), 0);
  auto database = db();
  auto st = database.prepare(
      "SELECT output_path FROM stills WHERE output_path IS NOT NULL ORDER BY frame_ms");
  for (int n = 1; st.step(); ++n) {
    fs::path still = st.text(0);
    EXPECT_EQ(still, out() / "talk" / "Stills" / ("talk_still" + std::to_string(n) + ".jpg"));
    EXPECT_GT(fs::file_size(still), 0u);
  }
  EXPECT_TRUE(partials_under(out()).empty());
  EXPECT_TRUE(partials_under(work()).empty());
}

TEST_F(Process, NamesFoldersAndCutsWithoutClashing) {
  fs::path talk = fixture("talk.mp4"), short_video = fixture("short.mp4");
  ASSERT_EQ(process({talk.string()}, {"--no-cut", "--project-name", " My: trip "}).status, 0);
  ASSERT_EQ(process({talk.string()}, {"--project-name", " My: trip "}).status, 0);
  // Another video wanting the same name gets a folder of its own.
  ASSERT_EQ(process({short_video.string()}, {"--project-name", "My- trip"}).status, 0);
  ASSERT_EQ(process({talk.string()}, {"--name", "Best bits"}).status, 0);
  auto database = db();
  auto st = database.prepare("SELECT output_dir, cut_path FROM runs ORDER BY id");
  std::vector<std::pair<std::string, std::string>> rows;
  while (st.step()) rows.push_back({st.text(0), st.opt_text(1).value_or("NULL")});
  fs::path trip = out() / "My- trip";
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], std::make_pair(trip.string(), std::string("NULL")));
  EXPECT_EQ(rows[1].second,
            (trip / "Highlight cut" / "My- trip (2).mp4").string());  // stills took the plain stem
  EXPECT_EQ(rows[2].first, (out() / "My- trip (2)").string());
  EXPECT_EQ(rows[3], std::make_pair((out() / "talk").string(),
                                    (out() / "talk" / "Highlight cut" / "Best bits.mp4").string()));
}

// A cut's stem is taken by a file of it in any case, as the app's rename of a cut takes it, on a
// drive that tells cases apart too: "über" beside "Über.mp4" and "οδοσ" beside "ΟΔΟΣ.mp4" are
// numbered.
TEST_F(Process, ACutsStemIsTakenInAnyCase) {
  fs::path talk = fixture("talk.mp4");
  const struct {
    const char* first;
    const char* second;
  } cases[] = {{"\u00dcber", "\u00fcber"}, {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    ASSERT_EQ(process({talk.string()}, {"--project-name", "Trip", "--name", c.first}).status, 0);
    ASSERT_EQ(process({talk.string()}, {"--project-name", "Trip", "--name", c.second}).status, 0);
    EXPECT_EQ(query("SELECT cut_path FROM runs ORDER BY id DESC LIMIT 1"),
              (out() / "Trip" / "Highlight cut" / (std::string(c.second) + " (2).mp4")).string());
  }
}

// On a drive that keeps case apart "talk" is another project's folder than "Talk": the stills
// recorded in it take no stem of "Talk"'s.
TEST_F(Process, AnotherSpellingsFolderTakesNoStemWhereCaseIsKeptApart) {
  fs::path talk = fixture("talk.mp4"), short_video = fixture("short.mp4");
  ASSERT_EQ(process({short_video.string()}, {"--no-cut", "--project-name", "talk"}).status, 0);
  ASSERT_EQ(process({talk.string()}, {"--project-name", "Talk"}).status, 0);
  EXPECT_EQ(query("SELECT cut_path FROM runs ORDER BY id DESC LIMIT 1"),
            (out() / "Talk" / "Highlight cut" / "Talk.mp4").string());
}

// The output folder picked again by where its link leads is the same folder: the folder another
// video's runs recorded through the link is that video's, and the second takes a folder of its
// own.
TEST_F(Process, AFolderRecordedThroughALinkIsAnotherVideosStill) {
  fs::path talk = fixture("talk.mp4"), short_video = fixture("short.mp4");
  const fs::path disk = root() / "disk";
  fs::create_directories(disk / "Tovu");
  fs::create_directory_symlink(disk, root() / "Videos");
  env_.set("TOVU_OUTPUT_DIR", (root() / "Videos" / "Tovu").string());
  ASSERT_EQ(process({talk.string()}, {"--no-cut", "--project-name", "Trip"}).status, 0);
  env_.set("TOVU_OUTPUT_DIR", (disk / "Tovu").string());
  ASSERT_EQ(process({short_video.string()}, {"--no-cut", "--project-name", "Trip"}).status, 0);
  EXPECT_EQ(query("SELECT output_dir FROM runs ORDER BY id DESC LIMIT 1"),
            (disk / "Tovu" / "Trip (2)").string());
}

// What takes a folder's name is what is there and another video's live runs: once the settings
// hold a deleted project's mark, its runs name no folder, and its name is free again.
TEST_F(Process, ADeletedProjectsFolderNameIsFreeAgain) {
  fs::path talk = fixture("talk.mp4"), short_video = fixture("short.mp4");
  ASSERT_EQ(process({talk.string()}, {"--no-cut", "--project-name", "Beach"}).status, 0);
  const std::string talk_hash = query("SELECT file_hash FROM runs");
  const long long run = count("SELECT MAX(id) FROM runs");
  fs::remove_all(out() / "Beach");  // gone to the Trash with the project
  // Another video's live run takes the name, with nothing there.
  ASSERT_EQ(process({short_video.string()}, {"--no-cut", "--project-name", "Beach"}).status, 0);
  EXPECT_EQ(query("SELECT output_dir FROM runs ORDER BY id DESC"), (out() / "Beach (2)").string());
  fs::remove_all(out() / "Beach (2)");
  tovu::testing::write_file(work() / "settings.json",
                            R"({"forgotten":{")" + talk_hash + R"(":{"runs_through":)" +
                                std::to_string(run) + R"(,"labels_through":0}}})");
  ASSERT_EQ(process({short_video.string()}, {"--no-cut", "--project-name", "Beach"}).status, 0);
  EXPECT_EQ(query("SELECT output_dir FROM runs ORDER BY id DESC"), (out() / "Beach").string());
}

// A folder that holds another video's saved clips is that video's, though it has made no
// highlight there: a second video of the same name takes a folder of its own.
TEST_F(Process, AFolderHoldingAnotherVideosSavedClipsIsThatVideos) {
  fs::path talk = fixture("talk.mp4"), short_video = fixture("short.mp4");
  ASSERT_EQ(run_engine({"clips", talk.string(), "--count", "1"}).status, 0);
  ASSERT_EQ(run_engine({"save-clips", talk.string(), "--only", "1", "--project-folder",
                        "--project-name", "IMG_0001"})
                .status,
            0);
  ASSERT_EQ(process({short_video.string()}, {"--project-name", "IMG_0001"}).status, 0);
  EXPECT_EQ(query("SELECT output_dir FROM runs"), (out() / "IMG_0001 (2)").string());
}

// A project's later makes go to the folder it has while that folder is there, after the output
// folder was changed too: its highlights and its clips stay together. A project with no folder
// yet, or whose folder is gone, takes one in the output folder of now.
TEST_F(Process, LaterMakesFollowTheProjectsOwnFolder) {
  fs::path talk = fixture("talk.mp4"), short_video = fixture("short.mp4");
  ASSERT_EQ(process({talk.string()}).status, 0);
  const fs::path before = out() / "talk";
  ASSERT_EQ(query("SELECT output_dir FROM runs"), before.string());
  const fs::path now = root() / "elsewhere";
  env_.set("TOVU_OUTPUT_DIR", now.string());
  ASSERT_EQ(run_engine({"clips", talk.string(), "--count", "1"}).status, 0);
  ASSERT_EQ(run_engine({"save-clips", talk.string(), "--only", "1", "--project-folder"}).status, 0);
  const Json clips =
      Json::parse(tovu::testing::read_file(work() / "clips" / (hash_video_file(talk) + ".json")));
  EXPECT_EQ(fs::path(clips["clips"][0]["saved"]["path"].get<std::string>()).parent_path(),
            before / "Clips");
  ASSERT_EQ(process({talk.string()}).status, 0);
  EXPECT_EQ(query("SELECT output_dir FROM runs ORDER BY id DESC"), before.string());
  ASSERT_EQ(process({short_video.string()}).status, 0);
  EXPECT_EQ(query("SELECT output_dir FROM runs ORDER BY id DESC"), (now / "short").string());
  fs::remove_all(before);
  ASSERT_EQ(process({talk.string()}).status, 0);
  EXPECT_EQ(query("SELECT output_dir FROM runs ORDER BY id DESC"), (now / "talk").string());
}

// A stem is taken while anything of a stills-only run is there: its first still set aside in
// "discarded", or only its row. The highlight made next takes a stem of its own, so that renaming
// it moves none of the other run's stills.
TEST_F(Process, AHighlightNeverTakesTheStemOfAStillsOnlyRun) {
  fs::path talk = fixture("talk.mp4");
  for (bool file_there : {true, false}) {
    SCOPED_TRACE(file_there ? "its first still set aside" : "only its row");
    fs::remove_all(out());
    fs::remove_all(work());
    ASSERT_EQ(process({talk.string()}, {"--no-cut", "--project-name", "Trip"}).status, 0);
    const fs::path stills = out() / "Trip" / "Stills";
    const std::string id = query("SELECT MIN(id) FROM stills WHERE output_path IS NOT NULL");
    const fs::path first = query("SELECT output_path FROM stills WHERE id = " + id);
    fs::path moved = stills / "discarded" / first.filename();
    if (file_there) {
      fs::create_directories(moved.parent_path());
      fs::rename(first, moved);
    } else {
      fs::remove(first);
    }
    for (const auto& entry : fs::directory_iterator(stills))
      if (entry.is_regular_file()) fs::remove(entry.path());
    sql::Database writable((work() / "tovu.db").string(), SQLITE_OPEN_READWRITE);
    writable.prepare("UPDATE stills SET output_path = ?1, user_kept = 0 WHERE id = ?2")
        .bind(1, moved.string())
        .bind(2, static_cast<int64_t>(std::stoll(id)))
        .run();
    ASSERT_EQ(process({talk.string()}, {"--project-name", "Trip"}).status, 0);
    EXPECT_EQ(query("SELECT cut_path FROM runs ORDER BY id DESC LIMIT 1"),
              (out() / "Trip" / "Highlight cut" / "Trip (2).mp4").string());
  }
}

// A render that stops because the drive is full says what it was making and that the drive is
// full, and leaves nothing of it behind.
TEST_F(Process, ACutOnAFullDriveSaysSoByName) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount a small drive";
  const fs::path drive = root() / "small";
  fs::create_directories(drive);
  ASSERT_EQ(std::system(("mount -t tmpfs -o size=1m tovu-full '" + drive.string() + "'").c_str()),
            0);
  struct Unmount {
    fs::path at;
    ~Unmount() { std::system(("umount -l '" + at.string() + "'").c_str()); }
  } unmount{drive};
  // Room for the folders and no more.
  std::system(("dd if=/dev/zero of='" + (drive / "filler").string() +
               "' bs=4k count=240 2>/dev/null")
                  .c_str());
  env_.set("TOVU_OUTPUT_DIR", drive.string());
  EngineRun run = process({fixture("talk.mp4").string()}, {"--project-name", "Trip"});
  EXPECT_NE(run.status, 0);
  ASSERT_FALSE(run.progress.empty());
  EXPECT_EQ(run.progress.back()["message"],
            "Tovu couldn't make \u201CTrip.mp4\u201D: the drive it is saved on is full. Make room "
            "there and try again.");
  EXPECT_FALSE(fs::exists(drive / "Trip" / "Highlight cut" / "Trip.mp4"));
}

// A save of clips or a highlight on a drive that is full, or that can only be read (a card's
// lock switch, a drive the system remounted read-only after an error), says so by the folder it
// couldn't make (the project's Clips, Highlight cut or Stills folder, the project's own folder, or
// the output folder not made yet), not that another account could change the folder, nor that
// the folder could not be opened, nor only the system's words.
TEST_F(Process, ASaveOnAFullOrReadOnlyDriveSaysWhy) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount a small drive";
  const fs::path talk = fixture("talk.mp4");
  ASSERT_EQ(run_engine({"clips", talk.string(), "--count", "1"}).status, 0);
  using tovu::testing::SmallDrive;
  const std::vector<std::string> clips = {"save-clips", talk.string(), "--only", "1",
                                          "--project-folder"};
  const std::vector<std::string> highlight = {
      "process", talk.string(), "--project-folder", "--no-draft", "--duration", "6s",
      "--prefer", "auto",       "--stills",         "1"};
  std::vector<std::string> stills_only = highlight;
  stills_only.push_back("--no-cut");
  struct Save {
    const char* what;
    std::vector<std::string> args;
    const char* removed;  // on the drive, after a save that worked; none: nothing saved before
    const char* folder;   // the one it couldn't make
  } saves[] = {
      {"clips, their folder", clips, "Tovu/talk/Clips", "Clips"},
      {"clips, the output folder", clips, nullptr, "Tovu"},
      {"a highlight, its cut's folder", highlight, "Tovu/talk/Highlight cut", "Highlight cut"},
      {"a highlight without a cut, its stills' folder", stills_only, "Tovu/talk/Stills", "Stills"},
      {"a highlight, the project's folder", highlight, "Tovu/talk", "talk"},
  };
  int n = 0;
  for (const tovu::testing::DriveRefusal& c : tovu::testing::kDriveRefusals) {
    for (const Save& save : saves) {
      SCOPED_TRACE(std::string(c.name) + ": " + save.what);
      const fs::path drive = root() / ("small-" + std::to_string(++n));
      std::string why;
      auto small = SmallDrive::mount(drive, "size=16m,nr_inodes=400", why);
      ASSERT_TRUE(small) << why;
      env_.set("TOVU_OUTPUT_DIR", (drive / "Tovu").string());
      if (save.removed) {
        EngineRun before = run_engine(save.args);
        ASSERT_EQ(before.status, 0) << before.err;
        fs::remove_all(drive / save.removed);
      }
      ASSERT_EQ(((*small).*c.refuse)(), "");
      EngineRun run = run_engine(save.args);
      EXPECT_NE(run.status, 0);
      ASSERT_FALSE(run.progress.empty());
      EXPECT_EQ(run.progress.back()["message"],
                std::string("Tovu couldn't make \u201C") + save.folder + "\u201D: " + c.why);
    }
  }
}

// A drive that fills up or goes away while a save is written on it, or while a preview is
// made in the work folder, is named with what to do, and the file by its name (a clip is no
// cut).
TEST_F(Process, ADriveThatFillsOrGoesAwayWhileWrittenIsNamed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount drives";
  const fs::path talk = fixture("talk.mp4");
  ASSERT_EQ(run_engine({"clips", talk.string(), "--count", "1"}).status, 0);
  using tovu::testing::SmallDrive;
  const std::vector<std::string> clips = {"save-clips", talk.string(), "--only", "1",
                                          "--project-folder"};
  std::string why;
  {
    SCOPED_TRACE("the output drive full while a clip is written");
    auto small = SmallDrive::mount(root() / "small", "size=96k,nr_inodes=400", why);
    ASSERT_TRUE(small) << why;
    env_.set("TOVU_OUTPUT_DIR", (root() / "small" / "Tovu").string());
    EngineRun run = run_engine(clips);
    EXPECT_NE(run.status, 0);
    ASSERT_FALSE(run.progress.empty());
    const std::string said = run.progress.back()["message"];
    EXPECT_EQ(said.rfind("Tovu couldn't make \u201Ctalk ", 0), 0u) << said;
    EXPECT_NE(said.find(".mp4\u201D: the drive it is saved on is full. Make room there and try "
                        "again."),
              std::string::npos)
        << said;
  }
  {
    SCOPED_TRACE("the work folder's drive full while a preview is made");
    // The previews' folder in the work folder is the small drive.
    auto small = SmallDrive::mount(work() / "media", "size=160k,nr_inodes=400", why);
    ASSERT_TRUE(small) << why;
    EngineRun run = run_engine({"prepare", talk.string()});
    EXPECT_NE(run.status, 0);
    ASSERT_FALSE(run.progress.empty());
    EXPECT_EQ(run.progress.back()["message"],
              "Tovu couldn't make the preview of talk: the drive Tovu's work folder \u201C" +
                  work().string() + "\u201D is on is full. Make room there and try again.");
  }
  {
    // Where the desktop let the drive go it removed the drive's folder, and ~/Videos is a link to
    // a folder on another disk that is not plugged in: the drive is named, never taken for the
    // folder Tovu couldn't make, and nothing is made in its place.
    const fs::path drives = root() / "media" / ::getpwuid(::geteuid())->pw_name;
    fs::create_directories(drives);
    fs::create_directories(root() / "home");
    fs::create_directory_symlink(drives / "DISK" / "Videos", root() / "home" / "Videos");
    for (const fs::path& output : {drives / "STICK" / "Tovu", root() / "home" / "Videos" / "Tovu"}) {
      SCOPED_TRACE(output.string());
      env_.set("TOVU_OUTPUT_DIR", output.string());
      EngineRun run = run_engine(clips);
      EXPECT_NE(run.status, 0);
      ASSERT_FALSE(run.progress.empty());
      const std::string drive = output.parent_path().filename() == "Videos" ? "DISK" : "STICK";
      EXPECT_EQ(run.progress.back()["message"],
                "Tovu couldn't make \u201CTovu\u201D: the drive \u201C" + drive +
                    "\u201D it is saved on is not plugged in. Plug it in and try again.");
      EXPECT_FALSE(fs::exists(drives / drive));
    }
  }
  {
    SCOPED_TRACE("the stick pulled out while the highlight is written");
    auto stick = tovu::testing::StoppableDrive::exfat(root() / "stick", why);
    if (!stick) GTEST_SKIP() << why;
    env_.set("TOVU_OUTPUT_DIR", (root() / "stick" / "Tovu").string());
    env_.set("TOVU_STANDIN_DELAY_MS", "400");
    ChildSpec spec;
    spec.argv = {TOVU_STANDIN_EXE, "process", talk.string(), "--project-folder", "--no-draft",
                 "--duration", "6s", "--prefer", "auto", "--stills", "1"};
    spec.own_process_group = true;
    spec.stderr_mode = OutputMode::Null;
    ChildProcess job = ChildProcess::start(spec);
    env_.unset("TOVU_STANDIN_DELAY_MS");
    UniqueFd lines = job.take_stdout();
    LineReader reader(lines.get());
    std::string said;
    bool pulled = false;
    while (auto line = reader.next()) {
      Json value = Json::parse(*line, nullptr, false);
      if (!value.is_object()) continue;
      if (!pulled && value.value("stage", "") == "assemble") {
        stick->pull_out();
        pulled = true;
      }
      if (value.contains("message") && value["message"].is_string()) said = value["message"];
    }
    job.wait();
    ASSERT_TRUE(pulled);
    EXPECT_EQ(said,
              "Tovu couldn't make \u201Ctalk.mp4\u201D: the drive it is saved on went away. Plug it "
              "in again and try again.");
  }
}

// A job claims its project folder and the name of its cut when it chooses them, not when it
// records its run: while one hangs after choosing, another video of the same name gets a folder
// of its own, and another highlight of the same video a cut of its own.
TEST_F(Process, AJobsFolderAndCutAreItsOwnFromTheMomentItChoseThem) {
  const fs::path talk = fixture("talk.mp4");
  const fs::path other = root() / "other" / "talk.mp4";
  fs::create_directories(other.parent_path());
  fs::copy_file(fixture("short.mp4"), other);
  ChildSpec spec;
  spec.argv = {TOVU_STANDIN_EXE, "process",  talk.string(), "--project-folder", "--no-draft",
               "--duration",     "6s",       "--prefer",    "auto",             "--stills",
               "1"};
  spec.own_process_group = true;
  spec.stderr_mode = OutputMode::Null;
  env_.set("TOVU_STANDIN_HANG", "process@assemble");
  ChildProcess first = ChildProcess::start(spec);
  env_.unset("TOVU_STANDIN_HANG");
  UniqueFd lines = first.take_stdout();
  LineReader reader(lines.get());
  bool chosen = false;
  while (auto line = reader.next()) {
    Json value = Json::parse(*line, nullptr, false);
    if (value.is_object() && value.value("stage", "") == "assemble") {
      chosen = true;
      break;
    }
  }
  ASSERT_TRUE(chosen);

  ASSERT_EQ(process({other.string()}).status, 0);
  ASSERT_EQ(process({talk.string()}).status, 0);
  ::kill(-first.pid(), SIGKILL);
  first.wait();
  auto database = db();
  auto st = database.prepare("SELECT output_dir, cut_path FROM runs ORDER BY id");
  std::vector<std::pair<std::string, std::string>> rows;
  while (st.step()) rows.push_back({st.text(0), st.opt_text(1).value_or("NULL")});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].first, (out() / "talk (2)").string()) << "another video's folder";
  EXPECT_EQ(rows[1].first, (out() / "talk").string());
  EXPECT_EQ(rows[1].second, (out() / "talk" / "Highlight cut" / "talk (2).mp4").string());
}

TEST_F(Process, FrameChangeDecidesByPreferenceAndFocus) {
  fs::path video = fixture("calm-then-busy.mp4");  // grey for 10 s, then a moving pattern
  struct Case {
    std::vector<std::string> flags;
    const char* where;  // which half the chosen moments lie in
  };
  const Case cases[] = {{{"--prefer", "action"}, "busy"},
                        {{"--prefer", "auto", "--focus", "quiet"}, "calm"}};
  int run_id = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    std::vector<std::string> args = {"process",    video.string(), "--project-folder", "--no-draft",
                                     "--duration", "4s",           "--stills",         "0"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    ASSERT_EQ(run_engine(args).status, 0);
    std::string run = std::to_string(++run_id);
    std::string wrong_half = std::string(c.where) == "busy" ? "start_ms < 10000" : "end_ms > 10000";
    EXPECT_GT(
        count("SELECT COUNT(*) FROM segments WHERE run_id = " + run + " AND auto_selected = 1"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM segments WHERE run_id = " + run +
                    " AND auto_selected = 1 AND " + wrong_half),
              0);
  }
}

TEST_F(Process, BuildsAroundChosenTimesAndRecordsThem) {
  fs::path talk = fixture("talk.mp4");
  ASSERT_EQ(process({talk.string()}, {"--at", "3.00,3.50,15.00"}).status, 0);
  // 3.0 and 3.5 merge into one window; nothing else is chosen.
  auto database = db();
  auto st = database.prepare(
      "SELECT start_ms, end_ms FROM segments WHERE auto_selected = 1 ORDER BY start_ms");
  std::vector<std::pair<long long, long long>> chosen;
  while (st.step()) chosen.push_back({st.int64(0), st.int64(1)});
  EXPECT_EQ(chosen, (std::vector<std::pair<long long, long long>>{{2000, 4500}, {14000, 16000}}));
  EXPECT_EQ(query("SELECT json_extract(settings, '$.manual_times') FROM runs"), "[3.0,3.5,15.0]");
}

TEST_F(Process, MarksBecomeTheMomentsWithOnlyManual) {
  fs::path talk = fixture("talk.mp4");
  EngineRun none = process({talk.string()}, {"--only-manual"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.progress.back()["stage"], "error");
  EXPECT_EQ(count("SELECT COUNT(*) FROM runs"), 0);
  std::string hash = hash_video_file(talk);
  {
    sql::Database database((work() / "tovu.db").string(), SQLITE_OPEN_READWRITE);
    auto st = database.prepare(
        "INSERT INTO labels (file_hash, source_file, start_ms, end_ms, kind, created_at) VALUES "
        "(?1, ?2, 11000, 13000, 'positive', 't'), (?1, ?2, 1000, 2000, 'negative', 't')");
    st.bind(1, hash);
    st.bind(2, talk.string());
    st.run();
  }
  ASSERT_EQ(process({talk.string()}, {"--only-manual"}).status, 0);
  EXPECT_EQ(query("SELECT start_ms || '-' || end_ms FROM segments WHERE auto_selected = 1"),
            "11000-13000");
  EXPECT_EQ(count("SELECT COUNT(*) FROM segments WHERE auto_selected = 1"), 1);
}

TEST_F(Process, ReelRecordsMembersAndMomentsInMemberTime) {
  fs::path talk = fixture("talk.mp4"), short_video = fixture("short.mp4");
  ASSERT_EQ(process({talk.string(), short_video.string()}).status, 0);
  std::string a = hash_video_file(talk), b = hash_video_file(short_video);
  std::string reel = reel_identity({a, b});
  EXPECT_EQ(query("SELECT file_hash FROM runs"), reel);
  EXPECT_EQ(query("SELECT name FROM reels"), "talk +1");
  EXPECT_EQ(query("SELECT duration_s = 26.0 FROM reels"), "1");
  EXPECT_EQ(query("SELECT group_concat(file_hash || '@' || offset_ms, ' ') FROM (SELECT * FROM "
                  "reel_members ORDER BY position)"),
            a + "@0 " + b + "@20000");
  EXPECT_EQ(count("SELECT COUNT(*) FROM segments WHERE file_hash = '" + reel + "'"), 0);
  EXPECT_GT(count("SELECT COUNT(*) FROM segments WHERE file_hash = '" + b + "'"), 0);
  // Member time: the short video's moments end within its own 6 s, not at 26 s of the reel.
  EXPECT_LE(count("SELECT MAX(end_ms) FROM segments WHERE file_hash = '" + b + "'"), 6000);
  EXPECT_EQ(query("SELECT output_dir FROM runs"), (out() / "talk +1").string());
}

TEST_F(Process, MadeAheadWritesNoRowsAndIsTakenOverLater) {
  fs::path talk = fixture("talk.mp4");
  env_.set("TOVU_PROGRESS", "off");
  EngineRun ahead = process({talk.string()}, {"--premake"});
  ASSERT_EQ(ahead.status, 0) << ahead.err;
  EXPECT_TRUE(ahead.progress.empty());  // a background job is silent
  EXPECT_EQ(count("SELECT COUNT(*) FROM runs"), 0);
  EXPECT_FALSE(fs::exists(out() / "talk"));
  env_.set("TOVU_PROGRESS", "json");
  EngineRun run = process({talk.string()}, {"--use-premade"});
  ASSERT_EQ(run.status, 0);
  auto stages = run.stages();
  EXPECT_EQ(std::count(stages.begin(), stages.end(), "analyse"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM runs"), 1);
}

// ffmpeg can leave the small frames it looks through cut short and still exit 0: a look that
// lacks frames, or holds one cut through, fails with a sentence and leaves no analysis to reuse.
// A frame or two under is no cut, nor is a picture that ends before its sound.
TEST_F(Process, FramesTheToolLeftCutShortAreNeitherUsedNorKept) {
  const std::string real = tovu::find_in_path("ffmpeg")->string();
  const fs::path tools = root() / "tools";
  fs::create_directories(tools);
  // Cuts the frames file to the size in tools/cut, when there is one.
  tovu::testing::write_program(
      tools / "ffmpeg",
      "'" + real + "' \"$@\" || exit $?\n" + "cut=$(cat '" + (tools / "cut").string() +
          "' 2>/dev/null)\n" + "for out; do case \"$out\" in\n" +
          "  */frames.gray) [ -z \"$cut\" ] || truncate -s \"$cut\" \"$out\" ;;\n" +
          "esac; done\nexit 0\n");
  env_.set("TOVU_FFMPEG_DIR", tools.string());
  constexpr int kFrame = 32 * 18;
  const std::string cut_short =
      "Tovu couldn't look through talk: its frames came out cut short. Try again.";
  struct Case {
    const char* name;
    const char* video;
    std::vector<std::string> extra;
    int cut;           // bytes left in the frames file; -1 leaves it whole
    std::string said;  // empty: the run goes through
  } cases[] = {
      {"a quarter of the frames", "talk.mp4", {}, 10 * kFrame, cut_short},
      {"a frame cut through", "talk.mp4", {}, 39 * kFrame + 100, cut_short},
      {"one frame under", "talk.mp4", {}, 39 * kFrame, ""},
      {"from keyframes, a frame cut through", "talk.mp4", {"--fast"}, 3 * kFrame + 100, cut_short},
      {"a picture that ends before its sound", "picture-ends-first.mp4", {}, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(work() / "cache" / "premade");
    if (c.cut < 0)
      fs::remove(tools / "cut");
    else
      tovu::testing::write_file(tools / "cut", std::to_string(c.cut));
    EngineRun run = process({fixture(c.video).string()}, c.extra);
    const fs::path kept =
        work() / "cache" / "premade" / hash_video_file(fixture(c.video)) / "analysis.json";
    if (c.said.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(fs::exists(kept));
      continue;
    }
    EXPECT_NE(run.status, 0);
    ASSERT_FALSE(run.progress.empty()) << run.err;
    EXPECT_EQ(run.progress.back().value("message", ""), c.said);
    EXPECT_FALSE(fs::exists(kept));
  }
}

TEST_F(Process, OlderSchemaLevelStillTakesARun) {
  env_.set("TOVU_STANDIN_SCHEMA", "1");
  ASSERT_EQ(process({fixture("short.mp4").string()}).status, 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM runs"), 1);
  EXPECT_FALSE(db().can_prepare("SELECT cut_signature FROM runs LIMIT 0"));
}

TEST_F(Process, HashScorerGivesStableScoresAndAiAddsItsScore) {
  env_.set("TOVU_STANDIN_SCORER", "hash");
  env_.set("ANTHROPIC_API_KEY", "sk-test");
  fs::path talk = fixture("talk.mp4");
  EngineRun run = process({talk.string()});
  ASSERT_EQ(run.status, 0);
  std::string hash = hash_video_file(talk);
  EXPECT_NEAR(std::stod(query("SELECT heuristic_score FROM segments WHERE start_ms = 0")),
              round4(hash_score(hash, 0)), 1e-9);
  long long chosen = count("SELECT COUNT(*) FROM segments WHERE auto_selected = 1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM segments WHERE llm_score IS NOT NULL"), chosen);
  EXPECT_NEAR(run.last("done")["cost_usd"].get<double>(), 0.001 * chosen, 1e-9);
  EXPECT_EQ(process({talk.string()}, {"--no-api"}).status, 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM segments WHERE run_id = 2 AND llm_score IS NOT NULL"), 0);
}

}  // namespace
}  // namespace tovu::standin::testing

namespace tovu::standin::testing {
namespace {

class Look : public EngineTest {};

// A brand kit with a logo and burned text renders, also with quotes and colons in the paths
// that the filter graph has to carry.
TEST_F(Look, BrandKitAndBurnedTextRender) {
  use_caption_font("fo:nt's");
  fs::path logo = root() / "logo.png";
  ASSERT_EQ(tovu::testing::run_process({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                        "color=c=red:s=64x32", "-frames:v", "1", logo.string()})
                .status,
            0);
  fs::path talk = fixture("short.mp4");
  std::string look =
      "{\"format\":\"1:1\",\"frame\":\"centre\",\"music\":null,\"overlay\":{\"bar\":true,"
      "\"caption_place\":\"lower\",\"caption_size\":\"m\",\"captions\":\"pop\","
      "\"end_card\":\"subscribe\",\"end_text\":\"Bye: it's done\",\"highlight\":"
      "\"yellow\",\"logo\":\"" +
      logo.string() +
      "\",\"logo_corner\":\"top-left\","
      "\"logo_size\":\"s\"}}";
  EngineRun run = run_engine({"process", talk.string(), "--project-folder", "--no-draft",
                              "--duration", "3s", "--prefer", "auto", "--stills", "0",
                              "--burn-captions", "--sound", "even", "--look", look});
  ASSERT_EQ(run.status, 0) << run.err;
  fs::path cut = run.last("done")["cut_path"].get<std::string>();
  EXPECT_TRUE(fs::exists(fs::path(cut).replace_extension(".srt")));
  auto probe = tovu::testing::run_process({"ffprobe", "-v", "error", "-show_entries",
                                           "format=duration:stream=width,height", "-of",
                                           "default=nw=1", cut.string()});
  EXPECT_NE(probe.out.find("width=720\nheight=720"), std::string::npos);
  double cut_s =
      count("SELECT SUM(cut_end_ms - cut_start_ms) FROM segments WHERE auto_selected = 1") / 1000.0;
  double duration = std::atof(probe.out.substr(probe.out.find("duration=") + 9).c_str());
  EXPECT_NEAR(duration, cut_s + 2, 0.3);  // the end card adds two seconds
}

}  // namespace
}  // namespace tovu::standin::testing
