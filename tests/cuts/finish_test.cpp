// How a cut's moments are joined, undoing finishing choices, and the rating of a run.
#include "cuts/finish.hpp"

#include <thread>

#include "cuts_fixture.hpp"

namespace tovu::testing {
namespace {

class Finish : public CutCommands {};

TEST_F(Finish, JoinsAreCutOrFade) {
  // The style is checked before anything else, even with no database at all.
  EXPECT_EQ(error("set_joins", {{"runId", 1}, {"style", "Fade"}}),
            "\"Fade\" is not a way Tovu joins moments. It can use straight cuts or quick fades.");
  EXPECT_EQ(error("set_joins", {{"runId", 1}, {"style", "a\"b\\\n\t"}}),
            "\"a\\\"b\\\\\\n\\t\" is not a way Tovu joins moments. It can use straight cuts or "
            "quick fades.");
  EXPECT_EQ(error("set_joins", {{"runId", 1}, {"style", "fade"}}),
            "Make a highlight first — Tovu has nothing saved for this file yet.");
  TestDb& data = make_db();
  int64_t run = data.add_run();
  ok("set_joins", {{"runId", run}, {"style", "fade"}});
  EXPECT_EQ(data.text("SELECT joins FROM runs"), "fade");
  EXPECT_EQ(error("set_joins", {{"runId", 99}, {"style", "cut"}}),
            "Tovu has no record of that highlight.");
}

TEST_F(Finish, UndoFinishReturnsToTheRender) {
  struct Case {
    std::optional<std::string> rendered_holds;
    std::string current;  // `current` of the holds, in id order
  } cases[] = {
      {" 4, x ,7,,", "0001001"},
      {std::nullopt, "0000000"},
      {"", "0000000"},
  };
  // No database, nothing to undo.
  EXPECT_EQ(ok("undo_finish", {{"runId", 1}}), Json(nullptr));
  for (const auto& c : cases) {
    TestDb& data = make_db();
    int64_t run = data.add_run(
        {{"joins", std::string("fade")},
         {"rendered_holds", c.rendered_holds ? SqlValue(*c.rendered_holds) : SqlValue()}});
    int64_t other = data.add_run();
    int64_t moment = data.add_moment(run, 0, 1000);
    for (int i = 0; i < 7; ++i) data.add_hold(moment);
    data.add_hold(data.add_moment(other, 0, 1000));  // another run's stays as it is
    data.exec("UPDATE holds SET current = CASE WHEN id IN (2, 4) THEN 0 ELSE 1 END");
    ok("undo_finish", {{"runId", run}});
    // Nothing rendered is recorded as joins: that reads as straight cuts.
    EXPECT_EQ(data.integer("SELECT joins IS NULL FROM runs WHERE id = 1"), 1);
    EXPECT_EQ(data.text("SELECT group_concat(current, '') FROM (SELECT current FROM holds ORDER "
                        "BY id)"),
              c.current + "1");
  }
  EXPECT_EQ(error("undo_finish", {{"runId", 99}}), "Tovu has no record of that highlight.");
}

// A render that finishes while the undo waits for the database: the undo returns to that
// render, not to the one before it.
TEST_F(Finish, UndoFinishReturnsToARenderThatFinishedWhileItWaited) {
  TestDb& data = make_db();
  int64_t run = data.add_run({{"joins", std::string("fade")},
                              {"rendered_joins", std::string("cut")},
                              {"rendered_holds", std::string("1")}});
  int64_t moment = data.add_moment(run, 0, 1000);
  data.add_hold(moment, {{"current", int64_t{0}}});
  data.add_hold(moment);  // chosen since the render, and used by the next one
  data.exec("BEGIN IMMEDIATE");
  Answer answer;
  std::thread undo([&] { answer = call("undo_finish", {{"runId", run}}); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  data.exec("UPDATE runs SET rendered_joins = 'fade', rendered_holds = '2'");
  data.exec("COMMIT");
  undo.join();
  EXPECT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(data.text("SELECT group_concat(current, '') FROM (SELECT current FROM holds ORDER "
                      "BY id)"),
            "01");
  EXPECT_EQ(data.text("SELECT joins FROM runs"), "fade");
}

TEST_F(Finish, RatingKeepsTheKnownReasons) {
  struct Case {
    Json rating;
    Json reasons;
    std::optional<int64_t> stored_rating;
    std::optional<std::string> stored_reasons;
    const char* refusal = nullptr;
  } cases[] = {
      {4, {"long", "Long", "nice", "long"}, 4, "long,long"},
      {4, {"nice"}, 4, std::nullopt},
      {5, Json::array(), 5, std::nullopt},
      {1, {"stills_usable", "short"}, 1, "stills_usable,short"},
      {nullptr, {"long"}, std::nullopt, std::nullopt},
      {0, Json::array(), std::nullopt, std::nullopt, "A rating runs from 1 to 5."},
      {6, Json::array(), std::nullopt, std::nullopt, "A rating runs from 1 to 5."},
  };
  TestDb& data = make_db();
  int64_t run =
      data.add_run({{"user_rating", int64_t{3}}, {"user_reasons", std::string("missed")}});
  for (const auto& c : cases) {
    data.exec("UPDATE runs SET user_rating = 3, user_reasons = 'missed'");
    Json args = {{"runId", run}, {"rating", c.rating}, {"reasons", c.reasons}};
    SCOPED_TRACE(to_compact(args));
    if (c.refusal) {
      EXPECT_EQ(error("rate_run", args), c.refusal);
      EXPECT_EQ(data.integer("SELECT user_rating FROM runs"), 3);
      continue;
    }
    ok("rate_run", args);
    EXPECT_EQ(data.integer("SELECT user_rating FROM runs"), c.stored_rating);
    EXPECT_EQ(data.text("SELECT user_reasons FROM runs"), c.stored_reasons);
  }
  EXPECT_EQ(ok("rate_run", {{"runId", 99}, {"rating", 2}, {"reasons", Json::array()}}),
            Json(nullptr));
}

}  // namespace
}  // namespace tovu::testing
