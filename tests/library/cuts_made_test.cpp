// Everything made, through the real command: which runs are listed and how, the deletion
// watermark, reels, strips, and databases of every age.
#include "library/cuts_made.hpp"

#include "cuts/cuts_fixture.hpp"
#include "library/results_commands.hpp"
#include "support/fuse_mount.hpp"
#include "support/recording_grants.hpp"

#include <future>

namespace tovu::testing {
namespace {

// One text serves both sides: put_strip writes it into the manifest, and the listing test parses
// it again as the strip it expects in the row.
constexpr const char* kStrip =
    R"({"path":"strip.jpg","columns":10,"rows":2,"tile_width":160,"tile_height":90,"interval_s":2.5,"count":15})";

class CutsMade : public CutCommands {
 protected:
  void SetUp() override {
    // This override hides the base's SetUp, so it has to be called here, before the results
    // commands are added to the dispatcher.
    CutCommands::SetUp();
    register_results_commands(app_.dispatcher);
  }
  // A finished media manifest with a strip in <work>/media/<folder>.
  void put_strip(const std::string& folder) {
    // The folder is joined unchecked, so "../outside" really lands beside the media folder; the
    // test of stored hashes relies on that.
    fs::path dir = work() / "media" / folder;
    write_file(dir / "manifest.json",
               std::string(R"({"version":2,"duration_s":30,"proxy":"proxy.mp4","strip":)") +
                   kStrip + R"(,"peaks":null,"peaks_hz":0})");
    write_file(dir / "strip.jpg", "j");
  }
  // Keeps the run ids in the order of the reply, so comparing them checks the sorting as well as
  // the selection.
  std::vector<int64_t> listed(const Json& args = Json::object()) {
    std::vector<int64_t> ids;
    for (const Json& row : ok("cuts_made", args)) ids.push_back(row["run_id"]);
    return ids;
  }
};

// A cut on a share or stick that has stopped answering holds up no listing: it is answered as
// not there (and not granted), and every other cut as it is.
TEST_F(CutsMade, ACutOnAStuckDriveHoldsUpNoListing) {
  auto grants = std::make_shared<RecordingGrants>();
  app_.grants = grants;
  TestDb& data = make_db();
  const std::string near = (out() / "near.mp4").string();
  write_file(near, "video");
  const int64_t near_run = data.add_run({{"cut_path", near}, {"created_at", std::string("t0")}});
  size_t cuts = 1;
  for (const std::string kind : {"bindfs", "exfat"}) {
    SCOPED_TRACE(kind);
    const fs::path at = root() / ("share-" + kind);
    std::string why;
    auto drive = StoppableDrive::of_kind(kind, at, why, true);
    // Skipping returns from the whole test, so when the first kind can't be mounted the second
    // isn't tried either.
    if (!drive) GTEST_SKIP() << why;
    const std::string far = (at / "far.mp4").string();
    // Written while the drive still answers, so a later "not present" comes from the drive and not
    // from a missing file.
    write_file(far, "video");
    data.add_run({{"cut_path", far}, {"created_at", "t-" + kind}});
    // Runs of earlier rounds stay in the database: the first round expects two rows, the second
    // three.
    ++cuts;
    drive->stop();
    // The call runs on a thread of its own so that a listing stuck on the drive shows as a timeout
    // here.
    auto listed = std::async(std::launch::async, [&] { return call("cuts_made", Json::object()); });
    const bool answered = listed.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    Answer a = answered ? listed.get() : Answer{};
    // The drive must answer again before the first ASSERT can return: the future of std::async
    // waits for its thread when destroyed, so a stuck listing would otherwise hang the test
    // instead of failing it.
    drive->resume();
    ASSERT_TRUE(answered) << "the listing waited for the drive";
    ASSERT_TRUE(a.ok) << a.error;
    ASSERT_EQ(a.reply.json.size(), cuts);
    for (const Json& row : a.reply.json)
      EXPECT_EQ(row["present"], row["run_id"] == near_run) << row.dump();
    EXPECT_EQ(grants->files.count(near), 1u);
    EXPECT_EQ(grants->files.count(far), 0u);
  }
}

TEST_F(CutsMade, ListsEveryRunThatMadeSomethingNewestFirst) {
  // Asked before make_db, the command answers with an empty list, not an error.
  EXPECT_EQ(ok("cuts_made", Json::object()), Json::array());
  TestDb& data = make_db();
  const std::string cut = (out() / "Beach day.final.mp4").string();
  write_file(cut, "video");
  const std::string folder = (out() / "run-2").string();
  fs::create_directories(folder);
  put_strip(kVideoA);

  int64_t with_cut = data.add_run({{"cut_path", cut}, {"created_at", std::string("t1")}});
  // The user's start replaces the engine's: 14 - 11 gives 3 s. The next moment starts at its cut
  // start, 3 - 2.5 = 0.5 s, and the third was dropped by the user. That makes 2 clips, 3.5 s,
  // opening at 2.5 s.
  data.add_moment(with_cut, 10'000, 14'000,
                  {{"auto_selected", 1}, {"user_start_ms", int64_t{11'000}}});
  data.add_moment(with_cut, 2'000, 3'000, {{"auto_selected", 1}, {"cut_start_ms", int64_t{2'500}}});
  data.add_moment(with_cut, 1'000, 9'000, {{"auto_selected", 1}, {"user_kept", int64_t{0}}});
  // The earliest still with a file, but dropped by the user: it must neither count nor become the
  // poster, which is the still at 3,000 ms.
  data.add_still(with_cut, {{"frame_ms", int64_t{900}},
                            {"output_path", std::string("/s/dropped.jpg")},
                            {"chosen", int64_t{1}},
                            {"user_kept", int64_t{0}}});
  data.add_still(with_cut, {{"frame_ms", int64_t{5'000}},
                            {"output_path", std::string("/s/b.jpg")},
                            {"chosen", int64_t{0}},
                            {"user_added", int64_t{1}}});
  data.add_still(with_cut, {{"frame_ms", int64_t{3'000}},
                            {"output_path", std::string("/s/a.jpg")},
                            {"chosen", int64_t{1}}});
  data.add_still(with_cut, {{"frame_ms", int64_t{100}}, {"chosen", int64_t{1}}});  // no file

  int64_t stills_only = data.add_run({{"output_dir", folder},
                                      {"file_hash", std::string(kVideoB)},
                                      {"source_file", std::string("/videos/Hike.mov")}});
  data.add_moment(stills_only, 0, 1'000, {{"auto_selected", 1}});
  data.add_still(stills_only, {{"output_path", std::string("/s/c.jpg")}, {"chosen", int64_t{1}}});

  // This run has nothing to show and is left out, while the next is listed although its only still
  // was dropped: a file was made for it. So four runs give three rows.
  int64_t nothing = data.add_run();
  data.add_still(nothing, {{"frame_ms", int64_t{1}}});  // a still without a file
  int64_t only_dropped = data.add_run();
  data.add_still(only_dropped, {{"output_path", std::string("/s/d.jpg")},
                                {"chosen", int64_t{1}},
                                {"user_kept", int64_t{0}}});

  auto grants = std::make_shared<RecordingGrants>();
  app_.grants = grants;
  Json rows = ok("cuts_made", Json::object());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["run_id"], only_dropped);
  EXPECT_EQ(rows[0]["still_count"], 0);
  EXPECT_EQ(rows[0]["poster_path"], nullptr);
  EXPECT_EQ(rows[0]["name"], kVideoA + std::string(".mp4"));  // named after its source

  Json made = rows[2];
  // The time of writing differs on each run of the test, so only its type is checked before it is
  // taken out of the exact comparison.
  EXPECT_TRUE(made["cut_written_ms"].is_number_unsigned());
  made.erase("cut_written_ms");
  Json expected = {
      {"run_id", with_cut},
      {"file_hash", kVideoA},
      {"source_file", std::string("/videos/") + kVideoA + ".mp4"},
      {"name", "Beach day.final"},
      {"source_name", kVideoA + std::string(".mp4")},
      {"made_at", "t1"},
      {"cut_path", cut},
      {"output_dir", nullptr},
      {"present", true},
      {"cut_seconds", 3.0 + 0.5},
      {"clips", 2},
      {"still_count", 2},
      {"poster_path", "/s/a.jpg"},
      {"opens_at_s", 2.5},
      {"strip", Json::parse(kStrip)},
      {"strip_path", (work() / "media" / kVideoA / "strip.jpg").string()},
      {"forgotten", false},
  };
  // Key order aside (checked below), the row is what the rules give.
  EXPECT_EQ(Json::parse(made.dump()), Json::parse(expected.dump())) << made.dump(1);
  // The order of the keys is checked on rows[2], since the copy in made has lost cut_written_ms.
  std::vector<std::string> keys;
  for (const auto& item : rows[2].items()) keys.push_back(item.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{
                "run_id", "file_hash", "source_file", "name", "source_name", "made_at", "cut_path",
                "cut_written_ms", "output_dir", "present", "cut_seconds", "clips", "still_count",
                "poster_path", "opens_at_s", "strip", "strip_path", "forgotten"}));

  const Json& hike = rows[1];
  // Without a cut the row is named after its output folder, and that folder's existence is what
  // makes it present.
  EXPECT_EQ(hike["name"], "run-2");
  EXPECT_EQ(hike["source_name"], "Hike.mov");
  EXPECT_EQ(hike["present"], true);
  EXPECT_EQ(hike["cut_seconds"], 1.0);
  EXPECT_EQ(hike["clips"], 1);
  EXPECT_EQ(hike["strip"], nullptr);
  EXPECT_EQ(hike["strip_path"], nullptr);
  // Only the cut and each row's poster are granted: /s/b.jpg counts as a still but is not in the
  // set.
  EXPECT_EQ(grants->files, (std::set<std::string>{cut, "/s/a.jpg", "/s/c.jpg"}));

  // Files removed outside the app.
  fs::remove(cut);
  fs::remove(folder);
  rows = ok("cuts_made", Json::object());
  EXPECT_EQ(rows[2]["present"], false);
  EXPECT_EQ(rows[2]["cut_written_ms"], nullptr);
  EXPECT_EQ(rows[1]["present"], false);
}

TEST_F(CutsMade, RunsUpToTheDeletionWatermarkAreFlagged) {
  TestDb& data = make_db();
  int64_t a1 = data.add_run({{"cut_path", std::string("/c/1.mp4")}});
  int64_t b1 =
      data.add_run({{"cut_path", std::string("/c/2.mp4")}, {"file_hash", std::string(kVideoB)}});
  int64_t a2 = data.add_run({{"cut_path", std::string("/c/3.mp4")}});
  // The mark belongs to video A alone but holds the id of B's run. So a1, below it, is flagged,
  // a2, above it, is not, and b1 is equal to it yet belongs to another video.
  write_file(work() / "settings.json",
             Json{{"forgotten", {{kVideoA, {{"runs_through", b1}}}}}}.dump());
  Json rows = ok("cuts_made", Json::object());
  ASSERT_EQ(rows.size(), 3u);
  std::vector<std::pair<int64_t, bool>> got;
  for (const Json& row : rows) got.emplace_back(row["run_id"], row["forgotten"]);
  EXPECT_EQ(got, (std::vector<std::pair<int64_t, bool>>{{a2, false}, {b1, false}, {a1, true}}));
}

// A large library is read a page at a time: the newest runs that made something, below the
// oldest of the page before.
TEST_F(CutsMade, APageIsTheNewestRunsThatMadeSomethingBelowTheOneGiven) {
  TestDb& data = make_db();
  std::vector<int64_t> runs;
  for (int i = 0; i < 5; ++i)
    runs.push_back(data.add_run(
        {{"cut_path", i == 2 ? SqlValue() : SqlValue("/c/" + std::to_string(i) + ".mp4")}}));
  // The third run has no cut and made nothing, so it is in none of the expected pages.
  const int64_t r1 = runs[0], r2 = runs[1], r4 = runs[3], r5 = runs[4];
  struct Case {
    Json args;
    std::vector<int64_t> ids;
  } cases[] = {
      {Json::object(), {r5, r4, r2, r1}},
      {{{"limit", 2}}, {r5, r4}},
      {{{"limit", 2}, {"beforeRun", r4}}, {r2, r1}},
      {{{"beforeRun", r2}}, {r1}},
      {{{"limit", 10}, {"beforeRun", r1}}, {}},
      {{{"limit", 0}}, {}},
  };
  // Runs that made nothing are passed over before the limit counts: two below r4 are r2 and r1,
  // not r2 alone.
  for (const auto& c : cases) EXPECT_EQ(listed(c.args), c.ids) << c.args.dump();
  // A limit of 0 is an empty page, but a negative one is refused.
  EXPECT_NE(error("cuts_made", {{"limit", -1}}), "");
}

TEST_F(CutsMade, AReelRunOpensAtItsFirstMomentInReelTime) {
  TestDb& data = make_db();
  std::string reel = data.add_reel("Trip", {{kVideoA, 60'000}, {kVideoB, 90'000}});
  int64_t run = data.add_run({{"file_hash", reel}, {"cut_path", std::string("/c/trip.mp4")}});
  // The smallest local start wins whatever its member: 4 s into the second video.
  data.add_moment(run, 10'000, 12'000, {{"auto_selected", 1}, {"file_hash", std::string(kVideoA)}});
  // The opening is this local start plus the length of the member before it: 4 + 60 = 64 s. The
  // first video's moment would open at 10 s, earlier in the reel, but its local start is larger.
  data.add_moment(run, 4'000, 6'000, {{"auto_selected", 1}, {"file_hash", std::string(kVideoB)}});
  Json row = ok("cuts_made", Json::object())[0];
  EXPECT_EQ(row["source_name"], "Trip");
  EXPECT_EQ(row["name"], "trip");
  EXPECT_DOUBLE_EQ(row["opens_at_s"].get<double>(), 64);
  EXPECT_EQ(row["cut_seconds"], 4.0);

  // A first moment outside the reel opens nowhere.
  data.exec("UPDATE segments SET file_hash = '" + std::string(kVideoC) + "' WHERE start_ms = 4000");
  // kVideoC is no member of the reel, so there is no offset to add to its start.
  EXPECT_EQ(ok("cuts_made", Json::object())[0]["opens_at_s"], nullptr);
}

TEST_F(CutsMade, AStoredHashNeverLeadsOutOfTheMediaFolder) {
  TestDb& data = make_db();
  // A complete strip is put where the hash would lead, so the nulls below show that the path was
  // not followed, not that nothing was there.
  put_strip("../outside");
  data.add_run({{"file_hash", std::string("../outside")}, {"cut_path", std::string("/c/x.mp4")}});
  Json row = ok("cuts_made", Json::object())[0];
  EXPECT_EQ(row["strip"], nullptr);
  EXPECT_EQ(row["strip_path"], nullptr);
}

TEST_F(CutsMade, OlderSchemasUseTheEnginesChoiceAndEdges) {
  for (int level = 1; level <= kNewestSchemaLevel; ++level) {
    TestDb& data = make_db(level);
    int64_t run = data.add_run({{"cut_path", std::string("/c/1.mp4")}});
    // Level 1 counts only the engine's choice, 2 s. Level 2 adds the user's moment of 1 s but
    // keeps the engine's edges, 3 s. From level 3 the user's start shortens the first to 1 s, so
    // the sum is 2 s again.
    data.add_moment(run, 0, 2'000, {{"auto_selected", 1}, {"user_start_ms", int64_t{1'000}}});
    data.add_moment(run, 5'000, 6'000, {{"user_added", 1}});
    data.add_still(run, {{"output_path", std::string("/s/added.jpg")},
                         {"chosen", int64_t{0}},
                         {"user_added", int64_t{1}}});
    // A run that made nothing stays out of the list at each level, so one row is expected.
    data.add_run({{"cut_path", SqlValue()}});
    Json rows = ok("cuts_made", Json::object());
    ASSERT_EQ(rows.size(), 1u) << level;
    const Json& row = rows[0];
    EXPECT_EQ(row["clips"], level >= 2 ? 2 : 1) << level;
    EXPECT_EQ(row["cut_seconds"], level >= 3 ? 2.0 : level == 2 ? 3.0 : 2.0) << level;
    EXPECT_EQ(row["still_count"], level >= 2 ? 1 : 0) << level;
    EXPECT_EQ(row["source_name"], kVideoA + std::string(".mp4")) << level;
  }
}

}  // namespace
}  // namespace tovu::testing
