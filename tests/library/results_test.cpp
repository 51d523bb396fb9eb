// A run's results through the real command: which run is shown, its moments and stills in
// project time, and the figures, on databases of every age.
#include "library/results.hpp"

#include "cuts/cuts_fixture.hpp"
#include "library/results_commands.hpp"
#include "support/fuse_mount.hpp"
#include "support/recording_grants.hpp"

#include <future>

namespace tovu::testing {
namespace {

// Puts the results command on the dispatcher of the cut fixture and drives it the way a client
// would, with JSON arguments in and a JSON reply out. A test writes runs, moments, stills and
// holds as database rows, asks for results, and compares the reply with what those rows should add
// up to. The tests share app_, whose grants some of them replace with a recorder before the call,
// because the command hands out file access while it answers. A settings file in the work folder
// decides which runs count as deleted.
class Results : public CutCommands {
 protected:
  // The base SetUp goes first, so the results command joins a dispatcher the cut fixture has
  // already prepared.
  void SetUp() override {
    CutCommands::SetUp();
    register_results_commands(app_.dispatcher);
  }
  // Stores the watermark for one file hash: runs with an id at or below the mark are passed over
  // when the command picks a run itself. The tests rely on a later call replacing an earlier mark,
  // and on 0 hiding nothing.
  void forget_runs_through(const std::string& hash, int64_t mark) {
    write_file(work() / "settings.json",
               Json{{"forgotten", {{hash, {{"runs_through", mark}}}}}}.dump());
  }
};

TEST_F(Results, ChoosesTheRunAboveTheWatermark) {
  // This has to come before make_db: with no database the command fails with a message, while a
  // database that merely has no visible run gives a successful, empty reply.
  EXPECT_EQ(error("results", {{"fileHash", kVideoA}}),
            "Make a highlight first — Tovu has nothing saved for this file yet.");
  TestDb& data = make_db();
  for (int64_t id : {4, 7, 9}) data.add_run({{"id", id}});
  // Run 12 has the highest id but belongs to another video, so picking the newest run without
  // looking at the hash would show up here.
  data.add_run({{"id", int64_t{12}}, {"file_hash", std::string(kVideoB)}});
  // A null run_id means the request names no run, and a null chosen means the empty reply. With
  // mark 7 the newest run above it is 9; with mark 9 nothing is left. Naming run 4 under mark 9
  // still shows it, so the mark limits only the automatic choice. Run 12 of the other video and
  // the unknown run 99 give the empty reply, not an error.
  struct Case {
    int64_t mark;
    Json run_id;
    Json chosen;
  } cases[] = {
      {0, nullptr, 9}, {7, nullptr, 9},  {9, nullptr, nullptr},
      {9, 4, 4},       {0, 12, nullptr}, {0, 99, nullptr},
  };
  for (const auto& c : cases) {
    forget_runs_through(kVideoA, c.mark);
    Json args = {{"fileHash", kVideoA}};
    if (!c.run_id.is_null()) args["runId"] = c.run_id;
    Json r = ok("results", args);
    EXPECT_EQ(r["run_id"], c.chosen) << c.mark << " " << c.run_id;
    if (c.chosen.is_null()) {
      // Comparing the dumped text pins the key order and the number types too: cut_seconds must be
      // 0.0, where a comparison of JSON values would also accept 0.
      EXPECT_EQ(r.dump(),
                R"({"run_id":null,"user_rating":null,"user_reasons":[],"run_at":null,)"
                R"("cut_path":null,"cut_written_ms":null,"output_dir":null,"cut_seconds":0.0,)"
                R"("clips":0,"stills":[],"needs_recut":false,"was_clips":0,"was_seconds":0.0,)"
                R"("cut_clips":[],"joins":null,"featuring":null,"asked_seconds":null,)"
                R"("chose_seconds":0.0,"stills_asked":null,"stills_run_id":null,"cut_run_id":null})");
    }
  }
  // A hash that is not a string must fail with some message; its wording is left open.
  EXPECT_EQ(error("results", {{"fileHash", 5}}).empty(), false);
}

// A highlight whose cut and stills lie on a stick that stopped answering holds up no results:
// they are answered, what did not answer is not granted, and the cut's time is not known.
TEST_F(Results, ACutOnAStuckDriveHoldsUpNoResults) {
  auto grants = std::make_shared<RecordingGrants>();
  app_.grants = grants;
  TestDb& data = make_db();
  for (const std::string kind : {"bindfs", "exfat"}) {
    SCOPED_TRACE(kind);
    const fs::path at = root() / ("stick-" + kind);
    std::string why;
    auto drive = StoppableDrive::of_kind(kind, at, why, true);
    // GTEST_SKIP returns from the test body, so a kind that cannot be mounted also ends the loop,
    // with the reason in why.
    if (!drive) GTEST_SKIP() << why;
    const std::string cut = (at / "talk.mp4").string(), still = (at / "talk_still1.jpg").string();
    // Both files are written while the drive still answers, since a write after stop() would
    // itself wait.
    write_file(cut, "video");
    write_file(still, "jpg");
    const int64_t run = data.add_run({{"cut_path", cut}});
    data.add_still(run, {{"output_path", still}, {"chosen", int64_t{1}}});
    drive->stop();
    // The command runs on its own thread so that the test can give up waiting if the reply is
    // stuck on the drive.
    auto shown = std::async(std::launch::async, [&] {
      return call("results", {{"fileHash", kVideoA}, {"runId", run}});
    });
    const bool answered = shown.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // get() is called only on a finished future; on an unfinished one it would block for as long
    // as the drive is stopped.
    Answer a = answered ? shown.get() : Answer{};
    // The drive must resume before the assertions. A failing ASSERT leaves the function, and the
    // destructor of a future from std::async waits for its task, which could not end while the
    // drive stays stopped.
    drive->resume();
    ASSERT_TRUE(answered) << "the results waited for the drive";
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.reply.json["run_id"], run);
    EXPECT_TRUE(a.reply.json["cut_written_ms"].is_null());
    EXPECT_EQ(grants->files.count(cut), 0u);
    EXPECT_EQ(grants->files.count(still), 0u);
  }
}

TEST_F(Results, ListsTheCutWithTrimsRemovalsAndStills) {
  TestDb& data = make_db();
  const std::string cut = (out() / "cut.mp4").string();
  write_file(cut, "video");
  int64_t run = data.add_run({{"cut_path", cut},
                              {"user_rating", int64_t{4}},
                              {"user_reasons", std::string(" pace, ,music ")},
                              {"settings", std::string(R"({"target_s":30,"stills_asked":3})")}});
  // The five moments cover the ways into and out of a cut: chosen by the engine, chosen but
  // removed by the user, not chosen, chosen and trimmed, and added by the user. They are inserted
  // out of time order so that the listing has to sort them.
  int64_t chosen = data.add_moment(run, 10'000, 14'000, {{"auto_selected", 1}});
  int64_t removed =
      data.add_moment(run, 20'000, 23'000, {{"auto_selected", 1}, {"user_kept", int64_t{0}}});
  data.add_moment(run, 30'000, 31'000);  // not chosen: not listed
  int64_t trimmed = data.add_moment(
      run, 2'000, 6'000,
      {{"auto_selected", 1}, {"user_start_ms", int64_t{3'000}}, {"user_end_ms", int64_t{5'000}}});
  int64_t added = data.add_moment(
      run, 40'000, 41'000,
      {{"user_added", 1}, {"user_start_ms", int64_t{40'000}}, {"user_end_ms", int64_t{41'000}}});
  // The later frame is inserted first, so the order of the stills in the reply must come from
  // frame_ms and not from the row id.
  data.add_still(run, {{"frame_ms", int64_t{5'000}}, {"output_path", std::string("/s/b.jpg")}});
  data.add_still(run, {{"frame_ms", int64_t{1'000}},
                       {"output_path", std::string("/s/a.jpg")},
                       {"user_kept", int64_t{0}}});
  data.add_still(run, {{"frame_ms", int64_t{2'000}}});  // no file: not listed
  auto grants = std::make_shared<RecordingGrants>();
  app_.grants = grants;

  Json r = ok("results", {{"fileHash", kVideoA}});
  EXPECT_EQ(r["user_rating"], 4);
  // The stored text is split at commas, each piece is trimmed and blank pieces are dropped, so "
  // pace, ,music " gives two reasons.
  EXPECT_EQ(r["user_reasons"], Json({"pace", "music"}));
  EXPECT_EQ(r["cut_path"], cut);
  EXPECT_TRUE(r["cut_written_ms"].is_number_unsigned());
  // In the cut: the chosen, the trimmed (2 s) and the added; not the removed one.
  EXPECT_EQ(r["clips"], 3);
  // The chosen moment runs 10 to 14 s, the trimmed one counts its user bounds of 3 to 5 s, and the
  // added one runs 40 to 41 s.
  EXPECT_DOUBLE_EQ(r["cut_seconds"].get<double>(), 4 + 2 + 1);
  // Rendered (no signature): what the engine chose.
  EXPECT_EQ(r["was_clips"], 3);
  // The engine's own bounds count here: 4 s chosen, 3 s for the moment removed since, and 4 s for
  // the trimmed one before its trim. The clip count is 3 as in the current cut, but the set is a
  // different one, which is why a recut is needed.
  EXPECT_DOUBLE_EQ(r["was_seconds"].get<double>(), 4 + 3 + 4);
  EXPECT_EQ(r["needs_recut"], true);
  EXPECT_EQ(r["asked_seconds"], 30.0);
  EXPECT_DOUBLE_EQ(r["chose_seconds"].get<double>(), 11);
  EXPECT_EQ(r["stills_asked"], 3);

  std::vector<int64_t> order;
  for (const Json& clip : r["cut_clips"]) order.push_back(clip["id"].get<int64_t>());
  // Clips are listed by start time, and the removed one stays in the list with kept false, so it
  // can still be shown. A clip the user has not decided on has kept null.
  EXPECT_EQ(order, (std::vector<int64_t>{trimmed, chosen, removed, added}));
  const Json& t = r["cut_clips"][0];
  // start_s follows the user's trim, while the saved bounds keep the 2 to 6 s that the last render
  // held.
  EXPECT_EQ(t["start_s"], 3.0);
  EXPECT_EQ(t["trimmed"], true);
  EXPECT_EQ(t["saved_start_s"], 2.0);
  EXPECT_EQ(t["saved_end_s"], 6.0);
  EXPECT_EQ(r["cut_clips"][2]["kept"], false);
  EXPECT_EQ(r["cut_clips"][1]["kept"], nullptr);
  const Json& a = r["cut_clips"][3];
  EXPECT_EQ(a["added"], true);
  EXPECT_EQ(a["marked"], true);
  // The user added this moment and the engine did not choose it, so without a signature it is not
  // taken as part of the rendered video.
  EXPECT_EQ(a["in_video"], false);
  EXPECT_EQ(a["hold"], "none");

  ASSERT_EQ(r["stills"].size(), 2u);
  EXPECT_EQ(r["stills"][0]["path"], "/s/a.jpg");
  EXPECT_EQ(r["stills"][0]["kept"], false);
  EXPECT_EQ(r["stills"][1]["time"], 5.0);
  EXPECT_TRUE(grants->files.count(cut));
  EXPECT_TRUE(grants->files.count("/s/a.jpg"));
  // Access is given file by file; no folder is opened as a whole.
  EXPECT_TRUE(grants->trees.empty());

  // Trimmed but not in the last render: no saved bounds.
  data.exec("UPDATE runs SET cut_signature = '" + std::to_string(chosen) + "'");
  // The signature now names only the chosen moment, so the rendered set shrinks from three clips
  // to one, and the trimmed clip has no rendered bounds to report.
  Json again = ok("results", {{"fileHash", kVideoA}, {"runId", run}});
  EXPECT_EQ(again["cut_clips"][0]["saved_start_s"], nullptr);
  EXPECT_EQ(again["was_clips"], 1);
}

// A highlight made without stills hides none: the run lists the stills of the project's newest
// run that made some, which stay the user's to keep and drop. A run asked for stills keeps its
// own list, even an empty one, and a deleted project's runs lend it none.
TEST_F(Results, ARunAskedForNoStillsListsTheNewestThatMadeSome) {
  TestDb& data = make_db();
  // Without a value the settings hold no stills_asked key at all, which is stored differently from
  // asking for 0, though both cases must borrow stills.
  auto run_asking = [&](std::optional<int64_t> asked) {
    return data.add_run({{"cut_path", std::string("/out/cut.mp4")},
                         {"settings", asked ? R"({"stills_asked":)" + std::to_string(*asked) + "}"
                                            : std::string("{}")}});
  };
  const int64_t older = run_asking(6);  // stills, overtaken by a later set
  data.add_still(older, {{"output_path", std::string("/s/old.jpg")}, {"chosen", int64_t{1}}});
  const int64_t made = run_asking(6);
  const int64_t second = data.add_still(
      made, {{"frame_ms", int64_t{9'000}}, {"output_path", std::string("/s/b.jpg")}, {"chosen", int64_t{1}}});
  const int64_t first = data.add_still(
      made, {{"frame_ms", int64_t{2'000}}, {"output_path", std::string("/s/a.jpg")}, {"chosen", int64_t{1}}});
  const int64_t none = run_asking(0);
  const int64_t unrecorded = run_asking(std::nullopt);
  const int64_t failed = run_asking(6);  // asked for stills and made none

  // listed_from is the run expected in stills_run_id: the lender when stills are borrowed,
  // otherwise the run that was read. In the last case the mark equals the id of the run that made
  // the stills, which also covers the older one, so no lender remains and the run reports itself.
  struct Case {
    const char* what;
    std::optional<int64_t> run, mark;
    std::vector<int64_t> stills;
    int64_t listed_from;
  } cases[] = {
      {"the run that made them", made, {}, {first, second}, made},
      {"a run asked for none", none, {}, {first, second}, made},
      {"a run that recorded no ask", unrecorded, {}, {first, second}, made},
      {"a run asked for some that made none", failed, {}, {}, failed},
      {"runs through the one that made them deleted", none, made, {}, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The mark is written for every case, with 0 when none is given, so that one from an earlier
    // case cannot carry over.
    forget_runs_through(kVideoA, c.mark.value_or(0));
    // A fresh recorder for each case keeps grants from an earlier case from satisfying the check
    // on borrowed stills.
    auto grants = std::make_shared<RecordingGrants>();
    app_.grants = grants;
    Json r = ok("results", {{"fileHash", kVideoA}, {"runId", *c.run}});
    EXPECT_EQ(r["run_id"], *c.run);
    std::vector<int64_t> listed;
    for (const Json& still : r["stills"]) listed.push_back(still["id"].get<int64_t>());
    EXPECT_EQ(listed, c.stills);
    EXPECT_EQ(r["stills_run_id"], c.listed_from);
    for (const Json& still : r["stills"]) EXPECT_TRUE(grants->files.count(still["path"]));
  }

  // The newest run, asked for none, shows them without a run named; a drop reaches them.
  data.exec("DELETE FROM runs WHERE id = " + std::to_string(failed));
  forget_runs_through(kVideoA, 0);
  ok("remove_still", {{"id", first}});
  Json newest = ok("results", {{"fileHash", kVideoA}});
  EXPECT_EQ(newest["run_id"], unrecorded);
  // The dropped still remains in the borrowed list with kept false.
  ASSERT_EQ(newest["stills"].size(), 2u);
  EXPECT_EQ(newest["stills"][0]["kept"], false);
  // stills_asked describes the run being read, not the lender, which had asked for 6.
  EXPECT_EQ(newest["stills_asked"], nullptr);
}

// A newer run of stills alone leaves the project's highlight where it is: the results name the
// newest run that wrote one, whichever run they read, and none once that run is deleted.
TEST_F(Results, NameTheNewestRunThatWroteAHighlight) {
  TestDb& data = make_db();
  const int64_t older = data.add_run({{"cut_path", std::string("/out/a/cut.mp4")}});
  const int64_t cut = data.add_run({{"cut_path", std::string("/out/b/cut.mp4")}});
  const int64_t stills = data.add_run({});
  // An empty cut_path counts as no highlight, just like a missing one, although this is the newest
  // run.
  const int64_t blank = data.add_run({{"cut_path", std::string("")}});
  // read is the run the reply describes and cut_run the run named as the highlight's source; they
  // are chosen separately. In the last case the mark sits at the newest highlight and so covers
  // the older one too: the blank run is still read, but no highlight is named.
  struct Case {
    const char* what;
    std::optional<int64_t> run, mark;
    Json read, cut_run;
  } cases[] = {
      {"the newest, of stills alone", std::nullopt, std::nullopt, blank, cut},
      {"a run of stills alone, chosen", stills, std::nullopt, stills, cut},
      {"the run that wrote it", cut, std::nullopt, cut, cut},
      {"an older highlight, chosen", older, std::nullopt, older, cut},
      {"its run deleted", std::nullopt, cut, blank, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    forget_runs_through(kVideoA, c.mark.value_or(0));
    Json args = {{"fileHash", kVideoA}};
    if (c.run) args["runId"] = *c.run;
    Json r = ok("results", args);
    EXPECT_EQ(r["run_id"], c.read);
    EXPECT_EQ(r["cut_run_id"], c.cut_run);
  }
}

TEST_F(Results, ReelMomentsShowInReelTime) {
  TestDb& data = make_db();
  // Videos follow one another in the reel, so the second starts where the 60 s of the first end,
  // and 60 s is added to its times.
  std::string reel = data.add_reel("Trip", {{kVideoA, 60'000}, {kVideoB, 90'000}});
  int64_t run = data.add_run({{"file_hash", reel}});
  // In its own file this moment starts at 10 s, before the other one at 65 s. In reel time it
  // starts at 60 + 10 = 70 s, so the order turns round.
  int64_t b = data.add_moment(run, 10'000, 12'000,
                              {{"auto_selected", 1}, {"file_hash", std::string(kVideoB)}});
  int64_t a = data.add_moment(run, 65'000, 66'000,
                              {{"auto_selected", 1}, {"file_hash", std::string(kVideoA)}});
  // This video is not in the reel and has no place in reel time, so its moment is left out of
  // cut_clips.
  data.add_moment(run, 0, 1'000, {{"auto_selected", 1}, {"file_hash", std::string(kVideoC)}});
  data.add_still(run, {{"file_hash", std::string(kVideoB)},
                       {"frame_ms", int64_t{500}},
                       {"output_path", std::string("/s/x.jpg")}});
  Json r = ok("results", {{"fileHash", reel}});
  ASSERT_EQ(r["cut_clips"].size(), 2u);
  EXPECT_EQ(r["cut_clips"][0]["id"], a);
  EXPECT_EQ(r["cut_clips"][1]["id"], b);
  EXPECT_DOUBLE_EQ(r["cut_clips"][1]["start_s"].get<double>(), 70);
  EXPECT_DOUBLE_EQ(r["cut_clips"][1]["end_s"].get<double>(), 72);
  // The frame at 0.5 s of the second video lands at 60 + 0.5 s.
  EXPECT_DOUBLE_EQ(r["stills"][0]["time"].get<double>(), 60.5);
  // The video outside the reel still counts in the cut's figures.
  EXPECT_EQ(r["clips"], 3);
}

TEST_F(Results, HoldsJoinsAndFeaturing) {
  TestDb& data = make_db();
  // The pick with a null class still counts as a target but adds no name, so three targets yield
  // two classes.
  int64_t run = data.add_run(
      {{"joins", std::string("fade")},
       {"settings",
        std::string(R"({"pace":"Snappy","targets":{"mode":"only","picked":[{"class":"person"},)"
                    R"({"class":null},{"class":"dog"}],"on_screen_s":12.5}})")}});
  int64_t m1 = data.add_moment(run, 0, 1'000, {{"auto_selected", 1}, {"target_presence", 0.75}});
  int64_t m2 = data.add_moment(run, 2'000, 3'000, {{"auto_selected", 1}});
  int64_t m3 = data.add_moment(run, 4'000, 5'000, {{"auto_selected", 1}});
  // The first moment has two holds: an outdated one that the last render used, and the current
  // one. The clip must show the current hold as its own and still name the rendered one, so
  // held_in_video is false.
  int64_t old = data.add_hold(m1, {{"current", int64_t{0}}});
  int64_t h1 = data.add_hold(m1, {{"quality", std::string("partly")}});
  data.add_hold(m2, {{"status", std::string("tracking")}, {"quality", SqlValue()}});
  data.add_hold(m3, {{"status", std::string("failed")}});
  data.exec("UPDATE runs SET rendered_holds = '" + std::to_string(old) + "'");
  Json r = ok("results", {{"fileHash", kVideoA}});
  // No rendered_joins is stored for this run, so the last render counts as plain cuts, and the
  // wish for a fade differs from it.
  EXPECT_EQ(r["joins"], Json({{"wanted", "fade"}, {"rendered", "cut"}, {"dips", true}}));
  EXPECT_EQ(r["needs_recut"], true);
  const Json& c = r["cut_clips"];
  EXPECT_EQ(c[0]["hold"], "partly");
  EXPECT_EQ(c[0]["hold_id"], h1);
  EXPECT_EQ(c[0]["held_in_video"], false);
  EXPECT_EQ(c[0]["rendered_hold_id"], old);
  EXPECT_EQ(c[0]["presence"], 0.75);
  EXPECT_EQ(c[1]["hold"], "tracking");
  EXPECT_EQ(c[2]["hold"], "failed");
  // Only the first of the three clips has a stored presence, which makes with_them 1.
  EXPECT_EQ(r["featuring"], Json({{"mode", "only"},
                                  {"targets", 3},
                                  {"classes", {"person", "dog"}},
                                  {"with_them", 1},
                                  {"clips", 3},
                                  {"on_screen_s", 12.5}}));
}

TEST_F(Results, OlderSchemasUseTheEnginesChoice) {
  // Each schema level gets the same two moments, one chosen and one not, and must give the same
  // figures; the level is printed when a check fails.
  for (int level = 1; level <= kNewestSchemaLevel; ++level) {
    TestDb& data = make_db(level);
    int64_t run = data.add_run();
    data.add_moment(run, 0, 2'000, {{"auto_selected", 1}});
    data.add_moment(run, 5'000, 6'000);
    Json r = ok("results", {{"fileHash", kVideoA}});
    EXPECT_EQ(r["clips"], 1) << level;
    EXPECT_EQ(r["cut_clips"].size(), 1u) << level;
    EXPECT_EQ(r["cut_clips"][0]["added"], false) << level;
    EXPECT_EQ(r["needs_recut"], false) << level;
    // Joins are reported from level 4 on; below that the field is null, not a default.
    EXPECT_EQ(r["joins"].is_null(), level < 4) << level;
    EXPECT_EQ(r["user_rating"], nullptr) << level;
  }
}

}  // namespace
}  // namespace tovu::testing
