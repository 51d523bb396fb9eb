// Placing, trimming, taking out, putting back and swapping moments of a run's cut, on
// engine databases of a single video and of a reel.
#include "cuts/cut_edits.hpp"

#include <chrono>
#include <thread>

#include "cuts_fixture.hpp"

namespace tovu::testing {
namespace {

// Add gives this answer when the requested start lies inside a kept moment, counting that moment's
// start but not its end. Against a moment kept from 10 s to 14 s, starts at 10 and 12 are refused
// with it while a start at 14 is accepted.
constexpr const char* kAlready =
    "That moment is already in the highlight. Drag its edges to change it.";
// Add measures the room after clipping the end to the next kept moment, so this also answers a
// reversed range. A start at 40.6 s before a moment that plays from 41 s leaves 400 ms and is
// refused, while 40.5 s leaves exactly 500 ms and passes.
constexpr const char* kNoRoom = "There isn't room for another moment there.";
// The trim counterpart of the refusal above, likewise judged on the range left after clipping to
// the neighbours.
constexpr const char* kTooShort = "A moment has to be at least half a second long.";

class CutEdits : public CutCommands {};

// Every case runs against the same three moments: one kept at 10-14 s, one taken out at 20-30 s,
// and one stored at 40-45 s but trimmed to start at 41 s. An accepted add is checked as a whole
// row, and a refused one must leave the database exactly as it was.
TEST_F(CutEdits, AddPlacesAMomentBetweenTheKeptOnes) {
  struct Case {
    double start_s, end_s;
    // The -1 defaults only fill the refused cases, which never compare them.
    int64_t start_ms = -1, end_ms = -1;  // the moment stored, when accepted
    const char* refusal = nullptr;
  } cases[] = {
      {14, 16, 14000, 16000},           // starts where a kept moment ends
      {10, 12, -1, -1, kAlready},       // on a kept moment's start
      {12, 13, -1, -1, kAlready},       // inside one
      {22, 25, 22000, 25000},           // a moment taken out leaves its place free
      {39, 50, 39000, 41000},           // ends at the next kept moment's trimmed start
      {40.5, 50, 40500, 41000},         // exactly half a second is enough
      {40.6, 50, -1, -1, kNoRoom},      // less is not
      {60, 59, -1, -1, kNoRoom},        // an end before the start
      {-5, 1, 0, 1000},                 // before the video's start counts from 0
      {0.0025, 0.6, 3, 600},            // halves away from zero
      {1e300, 1e301, -1, -1, kNoRoom},  // far past anything
  };
  for (const auto& c : cases) {
    // make_db deletes the previous database object and its file, so a reference from an earlier
    // pass of the loop must not be kept. Row ids and kept moments therefore never carry over
    // between cases.
    TestDb& data = make_db();
    int64_t run = data.add_run();
    data.add_moment(run, 10000, 14000, {{"auto_selected", 1}});
    // A user_kept of 0 outweighs auto_selected, which is why the add at 22-25 s fits inside this
    // range.
    data.add_moment(run, 20000, 30000, {{"auto_selected", 1}, {"user_kept", 0}});
    // The stored start (40 s) and the trimmed start (41 s) differ on purpose. The add from 39 s
    // must end at 41000, and the one from 40.5 s must not count as inside this moment, which shows
    // that the user's edges decide.
    data.add_moment(run, 40000, 45000,
                    {{"auto_selected", 1}, {"user_start_ms", 41000}, {"user_end_ms", 45000}});
    std::string before = data.snapshot();
    Json args = {{"runId", run}, {"startS", c.start_s}, {"endS", c.end_s}};
    SCOPED_TRACE(to_compact(args));
    if (c.refusal) {
      EXPECT_EQ(error("add_to_cut", args), c.refusal);
      EXPECT_EQ(data.snapshot(), before);
      continue;
    }
    int64_t id = ok("add_to_cut", args).get<int64_t>();
    // The new row is read as one string, so a single comparison covers its video, both pairs of
    // edges and its flags. The closing 001n means not shortlisted, not auto-selected, added by the
    // user, and user_kept still NULL. COALESCE is needed because joining a NULL with || would turn
    // the whole string into NULL.
    EXPECT_EQ(data.text("SELECT run_id || ' ' || file_hash || ' ' || source_file || ' ' || "
                        "start_ms || '-' || end_ms || ' ' || user_start_ms || '-' || user_end_ms "
                        "|| ' ' || shortlisted || auto_selected || user_added || "
                        "COALESCE(user_kept, 'n') FROM segments WHERE id = " +
                        std::to_string(id)),
              std::to_string(run) + " " + kVideoA + " /videos/" + kVideoA + ".mp4 " +
                  std::to_string(c.start_ms) + "-" + std::to_string(c.end_ms) + " " +
                  std::to_string(c.start_ms) + "-" + std::to_string(c.end_ms) + " 001n");
    // Only the length of the timestamp is checked, since its value changes with each run.
    EXPECT_EQ(data.text("SELECT created_at FROM segments WHERE id = " + std::to_string(id))->size(),
              25u);
  }
}

// A reel plays its member videos end to end, so a time on the reel becomes a video and a time
// within it. With A lasting 60 s, reel second 70 is B's second 10. The range 145-160 would be
// 85-100 in B and is cut at B's 90 s.
TEST_F(CutEdits, AddOnAReelLandsInTheMemberVideoInItsOwnTime) {
  struct Case {
    // The request is in reel seconds, while the expected edges further down are milliseconds
    // within the member video.
    double start_s, end_s;
    const char* video;
    int64_t start_ms, end_ms;
  } cases[] = {
      // A's kept moment at its own 10 s does not block B's 10 s.
      {70, 75, kVideoB, 10000, 15000},
      // The end stops at the end of the member video.
      {145, 160, kVideoB, 85000, 90000},
      {20, 24, kVideoA, 20000, 24000},
  };
  for (const auto& c : cases) {
    TestDb& data = make_db();
    std::string reel = data.add_reel("Trip", {{kVideoA, 60000}, {kVideoB, 90000}});
    // The run's own source_file differs from every member's path, so the check below fails if the
    // new moment copies the run's path instead of its video's.
    int64_t run = data.add_run({{"file_hash", reel}, {"source_file", std::string("/videos/trip")}});
    data.add_moment(run, 10000, 14000, {{"auto_selected", 1}, {"file_hash", std::string(kVideoA)}});
    int64_t id =
        ok("add_to_cut", {{"runId", run}, {"startS", c.start_s}, {"endS", c.end_s}}).get<int64_t>();
    EXPECT_EQ(data.text("SELECT file_hash || ' ' || source_file || ' ' || start_ms || '-' || "
                        "end_ms FROM segments WHERE id = " +
                        std::to_string(id)),
              std::string(c.video) + " /videos/" + c.video + ".mp4 " + std::to_string(c.start_ms) +
                  "-" + std::to_string(c.end_ms))
        << c.start_s;
  }
  // The last case's database is still in place here and holds a single run, so 99 matches none.
  EXPECT_EQ(error("add_to_cut", {{"runId", 99}, {"startS", 1}, {"endS", 2}}),
            "Tovu has no record of that highlight.");
}

// An edit made by another window while an add or a trim waits for the database is seen by
// it: the two never overlap.
TEST_F(CutEdits, AddAndTrimSeeAnEditMadeWhileTheyWaited) {
  struct Case {
    const char* name;
    Json args;  // id 1 is a kept moment from 20 s to 26 s
    bool ok;
  } cases[] = {
      {"add_to_cut", {{"runId", 1}, {"startS", 12}, {"endS", 16}}, false},
      {"trim_in_cut", {{"id", 1}, {"startS", 12}, {"endS", 25}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDb& data = make_db();
    int64_t run = data.add_run();
    data.add_moment(run, 20000, 26000, {{"auto_selected", 1}});
    // BEGIN IMMEDIATE takes SQLite's write lock at once, so the command on the other thread cannot
    // write until the COMMIT below.
    data.exec("BEGIN IMMEDIATE");
    Answer answer;
    std::thread edit([&] { answer = call(c.name, c.args); });
    // This gives the command time to reach the lock. If the thread starts later than that, it
    // simply finds the committed row and the expected results stay the same, but the wait is not
    // exercised.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // This 10-14 s moment decides both outcomes. The add starting at 12 s now falls inside it and
    // is refused, while the trim asking for 12-25 s is pulled in to start at 14 s and succeeds.
    data.add_moment(run, 10000, 14000, {{"user_added", 1}});
    data.exec("COMMIT");
    edit.join();
    EXPECT_EQ(answer.ok, c.ok) << answer.error;
    // Counts overlapping pairs by the edges that play, the user's where set and the stored ones
    // otherwise. The id comparison takes each pair once and keeps a row from matching itself.
    // Strict comparisons let moments touch, as 10-14 and 14-25 do.
    EXPECT_EQ(data.integer(
                  "SELECT COUNT(*) FROM segments a JOIN segments b ON a.id < b.id AND "
                  "COALESCE(a.user_start_ms, a.start_ms) < COALESCE(b.user_end_ms, b.end_ms) "
                  "AND COALESCE(b.user_start_ms, b.start_ms) < COALESCE(a.user_end_ms, a.end_ms)"),
              0);
  }
}

// A swap asked while another writer holds the database waits its turn, and chooses from what
// that writer left: here the best candidate was put in the cut meanwhile.
TEST_F(CutEdits, ReplaceWaitsForAnotherWriterAndSeesWhatItChanged) {
  TestDb& data = make_db();
  int64_t run = data.add_run();
  int64_t id = data.add_moment(run, 10000, 14000, {{"auto_selected", 1}});
  int64_t best = data.add_moment(run, 30000, 34000, {{"heuristic_score", 0.9}});
  int64_t next = data.add_moment(run, 40000, 44000, {{"heuristic_score", 0.5}});
  data.exec("BEGIN IMMEDIATE");
  Answer answer;
  std::thread swap([&] { answer = call("replace_in_cut", {{"id", id}}); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Being added by the user puts the 0.9 moment in the cut, so it stops being a candidate and the
  // 0.5 one must be chosen. A choice made before the lock was obtained would still return the 0.9
  // moment.
  data.exec("UPDATE segments SET user_added = 1 WHERE id = " + std::to_string(best));
  data.exec("COMMIT");
  // The join must come before the ASSERT: a failed ASSERT returns from the test, and destroying a
  // thread that is still joinable ends the whole process. It also makes reading the answer free of
  // a race.
  swap.join();
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.reply.json, Json(next));
  EXPECT_EQ(moment(id, "user_kept"), 0);
}

TEST_F(CutEdits, TrimStaysBetweenItsKeptNeighbours) {
  struct Case {
    double start_s, end_s;
    // Left at 0 for refused cases, which never read them.
    double answer_start = 0, answer_end = 0;  // also what is stored, in ms
    const char* refusal = nullptr;
  } cases[] = {
      {21, 25, 21, 25},
      // Stops at the kept neighbours; the moment taken out between them does not count.
      {12, 32, 14, 30},
      {29.8, 40, 0, 0, kTooShort},
      {25, 24, 0, 0, kTooShort},
  };
  for (const auto& c : cases) {
    TestDb& data = make_db();
    int64_t run = data.add_run();
    data.add_moment(run, 10000, 14000, {{"auto_selected", 1}});
    data.add_moment(run, 15000, 19000, {{"auto_selected", 1}, {"user_kept", 0}});
    // The moment being trimmed has kept neighbours ending at 14 s and starting at 30 s. Asking for
    // 12-32 s therefore gives 14-30 s, and asking for 29.8-40 s leaves only 200 ms, which is too
    // short.
    int64_t id = data.add_moment(run, 20000, 26000, {{"auto_selected", 1}});
    data.add_moment(run, 30000, 35000, {{"auto_selected", 1}});
    std::string before = data.snapshot();
    Json args = {{"id", id}, {"startS", c.start_s}, {"endS", c.end_s}};
    SCOPED_TRACE(to_compact(args));
    if (c.refusal) {
      EXPECT_EQ(error("trim_in_cut", args), c.refusal);
      EXPECT_EQ(data.snapshot(), before);
      continue;
    }
    // The reply carries the edges after clipping, which can differ from the ones asked for.
    EXPECT_EQ(ok("trim_in_cut", args),
              Json({{"start_s", c.answer_start}, {"end_s", c.answer_end}}));
    EXPECT_EQ(moment(id, "user_start_ms"), static_cast<int64_t>(c.answer_start * 1000));
    EXPECT_EQ(moment(id, "user_end_ms"), static_cast<int64_t>(c.answer_end * 1000));
  }
  EXPECT_EQ(error("trim_in_cut", {{"id", 99}, {"startS", 1}, {"endS", 2}}),
            "Tovu has no record of that moment.");
}

TEST_F(CutEdits, TrimOnAReelStaysInItsOwnVideo) {
  TestDb& data = make_db();
  std::string reel = data.add_reel("Trip", {{kVideoA, 60000}, {kVideoB, 90000}});
  int64_t run = data.add_run({{"file_hash", reel}});
  // B starts at reel second 60, so this moment plays at 61-65 s on the reel although it is stored
  // as 1-5 s.
  int64_t in_b =
      data.add_moment(run, 1000, 5000, {{"auto_selected", 1}, {"file_hash", std::string(kVideoB)}});
  // Its video is not a member of the reel, so it has no place on the reel's timeline. The orphan
  // below fails earlier still, as its run 77 does not exist.
  int64_t elsewhere = data.add_moment(run, 0, 4000, {{"file_hash", std::string(kVideoC)}});
  int64_t orphan = data.add_moment(77, 0, 4000);

  // Request and reply are both in reel time, while the stored edges are in B's own: 61.5 - 60
  // gives 1500 ms.
  EXPECT_EQ(ok("trim_in_cut", {{"id", in_b}, {"startS", 61.5}, {"endS", 63}}),
            Json({{"start_s", 61.5}, {"end_s", 63.0}}));
  EXPECT_EQ(moment(in_b, "user_start_ms"), 1500);
  EXPECT_EQ(moment(in_b, "user_end_ms"), 3000);
  std::string before = data.snapshot();
  // Reel second 59 belongs to A. A start across the boundary is refused rather than clipped,
  // unlike an edge that meets a kept neighbour.
  EXPECT_EQ(error("trim_in_cut", {{"id", in_b}, {"startS", 59}, {"endS", 63}}),
            "A moment cannot be trimmed into a different video.");
  EXPECT_EQ(error("trim_in_cut", {{"id", elsewhere}, {"startS", 1}, {"endS", 3}}),
            "That moment is not part of this cut's footage.");
  EXPECT_EQ(error("trim_in_cut", {{"id", orphan}, {"startS", 1}, {"endS", 3}}),
            "Tovu has no record of that highlight.");
  EXPECT_EQ(data.snapshot(), before);

  // Untrim sets the user's edges back to NULL, which moment() reports as -1. An id without a row
  // is no error here, though trim refuses one.
  EXPECT_EQ(ok("untrim", {{"id", in_b}}), Json(nullptr));
  EXPECT_EQ(moment(in_b, "user_start_ms"), -1);
  EXPECT_EQ(ok("untrim", {{"id", 99}}), Json(nullptr));
}

TEST_F(CutEdits, RestoringAMomentGivesBackItsPlace) {
  TestDb& data = make_db();
  int64_t run = data.add_run();
  int64_t engine = data.add_moment(run, 10000, 20000, {{"auto_selected", 1}});
  int64_t elsewhere = data.add_moment(run, 40000, 42000, {{"user_added", 1}});
  // Its times overlap the engine's moment but its video is different, so restoring that moment
  // must leave it in the cut.
  int64_t other_video =
      data.add_moment(run, 12000, 14000, {{"user_added", 1}, {"file_hash", std::string(kVideoB)}});
  ok("remove_from_cut", {{"id", engine}});
  EXPECT_EQ(moment(engine, "user_kept"), 0);
  // This fits at 12-15 s only because the engine's 10-20 s moment has just been taken out.
  int64_t in_gap = ok("add_to_cut", {{"runId", run}, {"startS", 12}, {"endS", 15}}).get<int64_t>();
  ok("restore_to_cut", {{"id", engine}});
  // Restoring clears user_kept to NULL instead of setting it to 1, so the engine's own choice
  // decides again. The overlapping moment added in the gap gives way by losing its user_added
  // flag, and its row stays.
  EXPECT_EQ(moment(engine, "user_kept"), -1);
  EXPECT_EQ(moment(in_gap, "user_added"), 0);
  EXPECT_EQ(moment(elsewhere, "user_added"), 1);
  EXPECT_EQ(moment(other_video, "user_added"), 1);
  // Ids without a row change nothing.
  std::string before = data.snapshot();
  for (const char* name : {"remove_from_cut", "restore_to_cut", "undo_add"}) {
    EXPECT_EQ(ok(name, {{"id", 99}}), Json(nullptr)) << name;
  }
  EXPECT_EQ(data.snapshot(), before);
}

// Undoing an add clears everything the user set, the removal and the trims included, but leaves
// auto_selected alone. The moment thus returns to the cut with the engine's edges, read below as
// 10nnn.
TEST_F(CutEdits, UndoAddLeavesTheEnginesChoiceInTheCut) {
  TestDb& data = make_db();
  int64_t run = data.add_run();
  int64_t engine = data.add_moment(
      run, 10000, 20000,
      {{"auto_selected", 1}, {"user_kept", 0}, {"user_start_ms", 11000}, {"user_end_ms", 19000}});
  ok("undo_add", {{"id", engine}});
  EXPECT_EQ(data.text("SELECT auto_selected || user_added || COALESCE(user_kept, 'n') || "
                      "COALESCE(user_start_ms, 'n') || COALESCE(user_end_ms, 'n') FROM segments"),
            "10nnn");
}

// Being added by the user is not enough for deletion: a moment with an engine score, or one that a
// still refers to, must survive.
TEST_F(CutEdits, UnmarkDeletesOnlyAMomentTheUserMarked) {
  struct Case {
    const char* name;
    Row moment;
    bool with_still;
    bool deleted;
  } cases[] = {
      {"marked by hand", {{"user_added", 1}}, false, true},
      {"scored by the engine", {{"user_added", 1}, {"heuristic_score", 0.4}}, false, false},
      {"the engine's own", {{"auto_selected", 1}}, false, false},
      {"a still was taken from it", {{"user_added", 1}}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDb& data = make_db();
    int64_t run = data.add_run();
    int64_t id = data.add_moment(run, 1000, 3000, c.moment);
    // Every case has a hold, so a refusal must keep it and a deletion must take it along.
    data.add_hold(id);
    if (c.with_still) data.add_still(run, {{"segment_id", id}});
    std::string before = data.snapshot();
    if (!c.deleted) {
      EXPECT_EQ(error("unmark_in_cut", {{"id", id}}),
                "Only a moment you marked can be taken out like that.");
      EXPECT_EQ(data.snapshot(), before);
      continue;
    }
    ok("unmark_in_cut", {{"id", id}});
    EXPECT_EQ(data.integer("SELECT COUNT(*) FROM segments"), 0);
    EXPECT_EQ(data.integer("SELECT COUNT(*) FROM holds"), 0);
  }
}

// Another writer holding the database past the wait for it: the holds and the moment they
// belong to go together or stay together, never the moment without its holds.
TEST_F(CutEdits, TakingOutAMarkedMomentWhileTheDatabaseIsBusyTakesItsHoldsWithIt) {
  TestDb& data = make_db();
  int64_t run = data.add_run();
  int64_t id = data.add_moment(run, 1000, 3000, {{"user_added", 1}});
  data.add_hold(id);
  data.exec("BEGIN IMMEDIATE");
  Answer answer;
  std::thread take_out([&] { answer = call("unmark_in_cut", {{"id", id}}); });
  // Past one wait for the database (5 s) and well inside the next.
  std::this_thread::sleep_for(std::chrono::milliseconds(6500));
  data.exec("COMMIT");
  take_out.join();
  int64_t moments = data.integer("SELECT COUNT(*) FROM segments").value_or(-1);
  int64_t holds = data.integer("SELECT COUNT(*) FROM holds").value_or(-1);
  // Either answer is accepted, as the outcome depends on how long the command keeps trying, but it
  // must match the data: success leaves no moment and failure leaves the one. With one hold per
  // moment, the two counts must then be equal.
  EXPECT_EQ(moments, answer.ok ? 0 : 1) << answer.error;
  EXPECT_EQ(holds, moments) << answer.error;
}

// The cases fix the order of choice: shortlisted first, then the higher score, with the AI score
// used in place of the heuristic one and unscored moments last. Candidates overlapping the
// replaced moment (10-14 s) or the other kept one (50-55 s) are out, as 11-13 s and 51-53 s show.
TEST_F(CutEdits, ReplaceTakesTheBestCandidateThatFits) {
  struct Candidate {
    Row values;
    int64_t start_ms;
  };
  struct Case {
    const char* name;
    // The mode changes who may win. With "only", a presence of 0.4 or none at all rules a
    // candidate out and 0.6 does not. With "mostly", a 0.6 score with the subject present beats
    // 0.9 without it.
    const char* mode;  // the run's subject mode, or null
    std::vector<Candidate> candidates;
    int chosen;  // index into candidates, -1 for none
  } cases[] = {
      {"a shortlisted one before a better one that is not",
       nullptr,
       {{{{"heuristic_score", 0.9}}, 30000},
        {{{"heuristic_score", 0.5}, {"shortlisted", 1}}, 40000}},
       1},
      {"the AI score before the heuristic one",
       nullptr,
       {{{{"heuristic_score", 0.7}}, 30000},
        {{{"heuristic_score", 0.1}, {"llm_score", 0.8}}, 40000}},
       1},
      {"one without a score comes last",
       nullptr,
       {{{}, 30000}, {{{"heuristic_score", 0.1}}, 40000}},
       1},
      {"none clear of the moment and the kept ones",
       nullptr,
       {{{{"heuristic_score", 0.9}}, 11000}, {{{"heuristic_score", 0.9}}, 51000}},
       -1},
      {"chosen, added or taken out are no candidates",
       nullptr,
       {{{{"heuristic_score", 0.9}, {"user_added", 1}}, 30000},
        {{{"heuristic_score", 0.9}, {"user_kept", 0}}, 40000},
        {{{"heuristic_score", 0.1}}, 60000}},
       2},
      {"only: without the subject half the time, out",
       "only",
       {{{{"heuristic_score", 0.9}}, 30000},
        {{{"heuristic_score", 0.9}, {"target_presence", 0.4}}, 40000},
        {{{"heuristic_score", 0.3}, {"target_presence", 0.6}}, 60000}},
       2},
      {"mostly: the subject weighs in",
       "mostly",
       {{{{"heuristic_score", 0.9}, {"target_presence", 0.0}}, 30000},
        {{{"heuristic_score", 0.6}, {"target_presence", 1.0}, {"target_facing", 1.0}}, 40000}},
       1},
      {"mostly: facing away counts half",
       "mostly",
       {{{{"heuristic_score", 0.9}, {"target_presence", 1.0}, {"target_facing", 0.0}}, 30000},
        {{{"heuristic_score", 0.8}, {"target_presence", 1.0}}, 40000}},
       1},
      {"anyone: the plain score",
       "anyone",
       {{{{"heuristic_score", 0.9}, {"target_presence", 0.0}}, 30000},
        {{{"heuristic_score", 0.6}, {"target_presence", 1.0}}, 40000}},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDb& data = make_db();
    // For "only" this builds {"targets":{"mode":"only"}}. A null mode gives an empty object and
    // must not reach the string append.
    std::string settings = c.mode ? std::string(R"({"targets":{"mode":")") + c.mode + "\"}}" : "{}";
    int64_t run = data.add_run({{"settings", settings}});
    int64_t id = data.add_moment(run, 10000, 14000, {{"auto_selected", 1}});
    data.add_moment(run, 50000, 55000, {{"auto_selected", 1}});
    std::vector<int64_t> ids;
    for (const auto& candidate : c.candidates) {
      // Ids are collected in the order of the candidates, so that chosen can index them. Each
      // candidate lasts 2 s.
      ids.push_back(
          data.add_moment(run, candidate.start_ms, candidate.start_ms + 2000, candidate.values));
    }
    std::string before = data.snapshot();
    if (c.chosen < 0) {
      EXPECT_EQ(error("replace_in_cut", {{"id", id}}),
                "Tovu has nothing else worth putting here. You can remove the moment instead.");
      EXPECT_EQ(data.snapshot(), before);
      continue;
    }
    EXPECT_EQ(ok("replace_in_cut", {{"id", id}}), Json(ids[c.chosen]));
  }
}

TEST_F(CutEdits, ReplaceSwapsTheFlagsAndLetsTheHoldsGo) {
  TestDb& data = make_db();
  int64_t run = data.add_run();
  int64_t id = data.add_moment(run, 10000, 14000, {{"auto_selected", 1}});
  // The candidate carries trims from an earlier use, and the swap must clear them so that it
  // enters the cut with its stored edges, read below as 1nnn.
  int64_t other =
      data.add_moment(run, 30000, 34000,
                      {{"heuristic_score", 0.5}, {"user_start_ms", 31000}, {"user_end_ms", 33000}});
  int64_t hold = data.add_hold(other);
  EXPECT_EQ(ok("replace_in_cut", {{"id", id}}), Json(other));
  EXPECT_EQ(moment(id, "user_kept"), 0);
  EXPECT_EQ(data.text("SELECT user_added || COALESCE(user_kept, 'n') || COALESCE(user_start_ms, "
                      "'n') || COALESCE(user_end_ms, 'n') FROM segments WHERE id = " +
                      std::to_string(other)),
            "1nnn");
  // The hold's row is kept and only stops being current, whereas unmarking a moment deletes its
  // holds.
  EXPECT_EQ(data.integer("SELECT current FROM holds WHERE id = " + std::to_string(hold)), 0);
  EXPECT_EQ(error("replace_in_cut", {{"id", 99}}), "Tovu has no record of that moment.");
}

}  // namespace
}  // namespace tovu::testing
