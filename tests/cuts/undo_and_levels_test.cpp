// Every edit against its undo, and every edit on databases older than the newest level.
#include "cuts_fixture.hpp"

namespace tovu::testing {
namespace {

namespace fs = std::filesystem;

// Refusal for an edit that needs a newer database level. The older-levels test compares it with
// the answer word for word.
constexpr const char* kUpToDate = "Make a highlight once to bring Tovu up to date, then try again.";

// Each case makes a database, calls fill on it and compares state() from before and after the
// commands. The ids written into the cases hold only on a fresh database, where fill's moments
// become 1, 2 and 3.
class UndoAndLevels : public CutCommands {
 protected:
  // One run of a single video: a kept moment (1), a candidate with a hold (2), a moment taken
  // out (3), a still of moment 1 with its picture (1); the render's joins and holds as they
  // are now.
  void fill(TestDb& data) {
    int64_t run = data.add_run({{"rendered_holds", std::string("1")}});
    // Moments are stored in milliseconds while the commands take seconds: this one runs from 10 to
    // 14 s, so a trim to 11–13 lies inside it, and an added 20–25 falls in the gap before the
    // candidate at 30 s.
    data.add_moment(run, 10000, 14000, {{"auto_selected", 1}, {"heuristic_score", 0.5}});
    int64_t candidate = data.add_moment(run, 30000, 34000, {{"heuristic_score", 0.4}});
    // Holds are added only from level 4 on, so the candidate has none in the tests of levels 1 to
    // 3.
    if (data.level() >= 4) data.add_hold(candidate);
    // Chosen automatically but not kept by the user, which makes it the moment that restore_to_cut
    // and undo_add can change in the older-levels test.
    data.add_moment(run, 50000, 52000, {{"auto_selected", 1}, {"user_kept", 0}});
    write_file(out() / "Trip" / "Stills" / "s.jpg", "still");
    data.add_still(run, {{"segment_id", int64_t{1}},
                         {"output_path", (out() / "Trip" / "Stills" / "s.jpg").string()}});
  }
  // The database and the project's files, as one text.
  std::string state() {
    std::string files;
    std::error_code none;
    // With the error code, a missing output folder gives an empty list instead of throwing. Only
    // the paths of files are listed, so a changed content would not show.
    for (const auto& entry : fs::recursive_directory_iterator(out(), none)) {
      if (entry.is_regular_file()) files += entry.path().lexically_relative(out()).string() + "\n";
    }
    return data().snapshot() + files;
  }
};

// An added moment gets id 4, after fill's three, and that is the id its undo names. Undoing a
// replacement takes three calls, run in the order listed; rate_run is undone by itself, with a
// null rating and no reasons.
TEST_F(UndoAndLevels, EachEditAndItsUndoLeaveTheDatabaseAsItWas) {
  struct Step {
    const char* name;
    Json args;
  };
  struct Case {
    std::vector<Step> edit;
    std::vector<Step> undo;
  } cases[] = {
      {{{"add_to_cut", {{"runId", 1}, {"startS", 20}, {"endS", 25}}}},
       {{"unmark_in_cut", {{"id", 4}}}}},
      {{{"trim_in_cut", {{"id", 1}, {"startS", 11}, {"endS", 13}}}}, {{"untrim", {{"id", 1}}}}},
      {{{"remove_from_cut", {{"id", 1}}}}, {{"restore_to_cut", {{"id", 1}}}}},
      {{{"replace_in_cut", {{"id", 1}}}},
       {{"restore_to_cut", {{"id", 1}}},
        {"undo_add", {{"id", 2}}},
        {"undo_finish", {{"runId", 1}}}}},
      {{{"set_joins", {{"runId", 1}, {"style", "fade"}}}}, {{"undo_finish", {{"runId", 1}}}}},
      {{{"rate_run", {{"runId", 1}, {"rating", 4}, {"reasons", {"long"}}}}},
       {{"rate_run", {{"runId", 1}, {"rating", nullptr}, {"reasons", Json::array()}}}}},
      {{{"remove_still", {{"id", 1}}}}, {{"restore_still", {{"id", 1}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edit.front().name);
    fill(make_db());
    std::string before = state();
    for (const auto& step : c.edit) ok(step.name, step.args);
    // Without this check, an edit that did nothing would pass as perfectly undone.
    EXPECT_NE(state(), before);
    for (const auto& step : c.undo) ok(step.name, step.args);
    EXPECT_EQ(state(), before);
    // The folder outlives the case's database, so files left in it would show up in the next
    // case's state.
    fs::remove_all(out());
  }
}

// What each edit does on each older level: the sentence and no write, or its work.
TEST_F(UndoAndLevels, OlderDatabasesGetTheSentenceAndNoWrite) {
  struct Case {
    const char* name;
    Json args;
    // unmark_in_cut gets another sentence from level 2 on: there the level suffices, and it is
    // moment 1, which the user never marked, that is refused.
    const char* level1;  // the sentence, or null when the edit works
    const char* level2;
    const char* level3;
  } cases[] = {
      {"add_to_cut", {{"runId", 1}, {"startS", 20}, {"endS", 25}}, kUpToDate, kUpToDate, nullptr},
      {"trim_in_cut", {{"id", 1}, {"startS", 11}, {"endS", 13}}, kUpToDate, kUpToDate, nullptr},
      {"undo_add", {{"id", 3}}, kUpToDate, nullptr, nullptr},
      {"unmark_in_cut",
       {{"id", 1}},
       kUpToDate,
       "Only a moment you marked can be taken out like that.",
       "Only a moment you marked can be taken out like that."},
      {"replace_in_cut", {{"id", 1}}, kUpToDate, nullptr, nullptr},
      {"set_joins", {{"runId", 1}, {"style", "fade"}}, kUpToDate, kUpToDate, kUpToDate},
      {"rate_run",
       {{"runId", 1}, {"rating", 4}, {"reasons", Json::array()}},
       kUpToDate,
       kUpToDate,
       nullptr},
      {"remove_from_cut", {{"id", 1}}, nullptr, nullptr, nullptr},
      {"restore_to_cut", {{"id", 3}}, nullptr, nullptr, nullptr},
      {"remove_still", {{"id", 1}}, nullptr, nullptr, nullptr},
  };
  for (int level = 1; level <= 3; ++level) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at level " + std::to_string(level));
      fill(make_db(level));
      std::string before = state();
      // Picks the column for this level: add_to_cut expects the sentence at levels 1 and 2, and at
      // 3 finds null and must work.
      const char* sentence = level == 1 ? c.level1 : level == 2 ? c.level2 : c.level3;
      if (sentence) {
        EXPECT_EQ(error(c.name, c.args), sentence);
        EXPECT_EQ(state(), before);
      } else {
        ok(c.name, c.args);
        EXPECT_NE(state(), before);
      }
      fs::remove_all(out());
    }
    // Nothing to undo and nothing to untrim on these levels: null, and no write.
    std::string before = state();
    // Runs on the database that the last case, remove_still, left behind; its freshly filled run
    // had no joins set and no moment trimmed.
    EXPECT_EQ(ok("undo_finish", {{"runId", 1}}), Json(nullptr));
    // Asked only at levels 1 and 2, where the table has trim_in_cut refused too.
    if (level < 3) EXPECT_EQ(ok("untrim", {{"id", 1}}), Json(nullptr));
    EXPECT_EQ(state(), before);
  }
}

TEST_F(UndoAndLevels, WithoutADatabaseEveryEditSaysNothingIsMadeYet) {
  for (const char* name : {"add_to_cut", "trim_in_cut", "untrim", "undo_add", "unmark_in_cut",
                           "remove_from_cut", "restore_to_cut", "replace_in_cut", "set_joins",
                           "rate_run", "remove_still", "restore_still"}) {
    // One set of arguments covers what all these commands take, so that none can fail for a
    // missing one before it reports the missing database.
    Json args = {{"id", 1},        {"runId", 1},  {"startS", 1},
                 {"endS", 2},      {"rating", 3}, {"reasons", Json::array()},
                 {"style", "fade"}};
    EXPECT_EQ(error(name, args),
              "Make a highlight first — Tovu has nothing saved for this file yet.")
        << name;
  }
  // A refused edit must not create the database as a side effect of looking for it.
  EXPECT_FALSE(fs::exists(work() / "tovu.db"));
}

}  // namespace
}  // namespace tovu::testing
