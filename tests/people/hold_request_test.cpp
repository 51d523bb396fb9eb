// hold_clip: the seed checks, the engine's words, and settling after a job that failed.
#include "people/hold_request.hpp"

#include <gtest/gtest.h>

#include "app/startup.hpp"
#include "people/holds.hpp"
#include "people_fixture.hpp"
#include "support/processes.hpp"

namespace tovu {
namespace {

using testing::PeopleTest;

SeedArg seed(double t, Box b) {
  return SeedArg{t, b};
}

TEST(HoldSeeds, TheFirstSeedThatCannotBeUsedDecides) {
  const Box fine{0.1, 0.2, 0.4, 0.9};
  struct Case {
    std::vector<SeedArg> seeds;
    std::optional<std::string> refusal;
  };
  for (const Case& c : std::vector<Case>{
           {{seed(1, {0, 0, 1, 1})}, std::nullopt},
           {{seed(1, {0.2, 0.3, 0.2, 0.6})}, kBoxTooThin},
           {{seed(1, {0.2, 0.6, 0.3, 0.6})}, kBoxTooThin},
           {{seed(1, {-0.01, 0.2, 0.5, 0.6})}, kBoxOutside},
           {{seed(1, {0.1, 0.2, 0.5, 1.01})}, kBoxOutside},
           {{seed(NAN, fine)}, kBoxUnreadable},
           {{seed(INFINITY, fine)}, kBoxUnreadable},
           {{seed(1, {0.1, NAN, 0.5, 0.6})}, kBoxUnreadable},
           {{seed(1, {0.1, -5, INFINITY, 0.6})}, kBoxUnreadable},  // not finite before outside
           {{seed(1, fine), seed(2, {0.5, 0.2, 0.4, 0.9})}, kBoxTooThin},
       }) {
    EXPECT_EQ(seed_refusal(c.seeds), c.refusal) << c.refusal.value_or("fine");
  }
}

TEST(HoldSeeds, SeedTimesMoveToTheVideosOwnTime) {
  EXPECT_EQ(hold_job_args(4, {seed(12.0, {0.1, 0.2, 0.4, 0.9})}, 0),
            (std::vector<std::string>{"hold", "4", "--seed", "12,0.1,0.2,0.4,0.9"}));
  EXPECT_EQ(hold_job_args(9, {seed(95.5, {0, 0, 1, 1}), seed(100.25, {0.5, 0.5, 1, 1})}, 90),
            (std::vector<std::string>{"hold", "9", "--seed", "5.5,0,0,1,1", "--seed",
                                      "10.25,0.5,0.5,1,1"}));
}

const std::string kSeedsUnfit =
    "The command \u201Chold_clip\u201D can't use the value of \u201Cseeds\u201D";

class HoldClip : public PeopleTest {
 protected:
  void SetUp() override {
    PeopleTest::SetUp();
    // The fake engine notes its words and, like the real one, records its attempt first and
    // says which it is.
    testing::write_program(
        engine(),
        "echo \"$@\" >> \"$TOVU_WORK_DIR/engine-args\"\n"
        "id=$(sqlite3 \"$TOVU_WORK_DIR/tovu.db\" \"INSERT INTO holds (segment_id, run_id, "
        "file_hash, seeds, fps, status, current) VALUES ($2, 2, 'bb', '[]', 10, 'tracking', 1); "
        "SELECT last_insert_rowid()\")\n"
        "echo \"{\\\"stage\\\":\\\"hold\\\",\\\"hold_id\\\":$id}\"\n"
        "exit ${FAKE_EXIT:-0}\n");
    reel("ee", {{"aa", 0, 90000}, {"bb", 90000, 30000}});
    app_db().exec(
        "INSERT INTO runs (id, file_hash, source_file, created_at, duration_s, settings) VALUES "
        "(2, 'ee', '', 'x', 120, '{}');"
        "INSERT INTO segments (id, run_id, source_file, file_hash, start_ms, end_ms) VALUES "
        "(3, 2, '/b.mp4', 'bb', 1000, 4000), (4, 2, '/c.mp4', 'cc', 0, 1000);"
        "INSERT INTO holds (id, segment_id, run_id, file_hash, seeds, fps, status, quality, "
        "current) VALUES (1, 3, 2, 'bb', '[]', 10, 'ready', 'held', 1)");
  }
  std::string engine_args() { return testing::read_file(work() / "engine-args"); }
  std::string statuses() {
    auto st = app_db().prepare(
        "SELECT group_concat(id || ':' || status || '/' || current, ' ') FROM holds");
    st.step();
    return st.text(0);
  }
  Json args(Json seeds, int64_t segment = 3) { return {{"segmentId", segment}, {"seeds", seeds}}; }
  // One seed in its object form.
  static Json one(double t, Json box) { return Json::array({Json{{"tS", t}, {"box", box}}}); }
};

TEST_F(HoldClip, RefusalsComeBeforeTheEngineStarts) {
  const Json box = {0.1, 0.2, 0.4, 0.9};
  struct Case {
    Json args;
    std::string refusal;
  };
  for (const Case& c : std::vector<Case>{
           {args(Json::array()), kDrawABoxFirst},
           {args(one(1, {0.5, 0.2, 0.4, 0.9})), kBoxTooThin},
           {args(one(91, box), 99), kNoRecordOfMoment},
           {args(one(91, box), 4), kMomentLeftVideo},
           {args(one(91, {0.1, 0.2, 0.4})), kSeedsUnfit},
           {args(Json::array({Json{{"box", box}}})), kSeedsUnfit},
           {args(Json::array({Json::array({91, box, 1})})), kSeedsUnfit},
       }) {
    std::string got = error("hold_clip", c.args);
    EXPECT_EQ(got.substr(0, c.refusal.size()), c.refusal) << c.args;
  }
  EXPECT_FALSE(std::filesystem::exists(work() / "engine-args"));
  EXPECT_EQ(statuses(), "1:ready/1");
  std::filesystem::remove(work() / "tovu.db");
  EXPECT_EQ(error("hold_clip", args(one(1, box))), kNothingSavedYet);
}

TEST_F(HoldClip, AFinishedJobIsLeftToTheEngineAndAFailedOneIsSettled) {
  // A seed as an object or as [time, box]; times on the reel's line reach the engine in bb's.
  Json done = ok("hold_clip",
                 args(Json::array({Json{{"tS", 91.5}, {"box", {0.1, 0.2, 0.4, 0.9}}, {"note", 1}},
                                   Json::array({92, {0, 0, 1, 1}})})));
  EXPECT_EQ(to_compact(done), R"({"ok":true,"code":0,"detail":null})");
  EXPECT_EQ(engine_args(), "hold 3 --seed 1.5,0.1,0.2,0.4,0.9 --seed 2,0,0,1,1\n");
  EXPECT_EQ(statuses(), "1:ready/1 2:tracking/1");  // the engine's rows, untouched

  env_.set("FAKE_EXIT", "1");
  Json failed = ok("hold_clip", args(one(91.5, {0.1, 0.2, 0.4, 0.9})));
  EXPECT_EQ(failed["ok"], false);
  EXPECT_EQ(failed["code"], 1);
  // Every attempt left tracking is interrupted; the usable hold 1 stays in force.
  EXPECT_EQ(statuses(), "1:ready/1 2:failed/0 3:failed/0");
}

// A hold job of another process, still running: it shares the job lock and its attempt is
// tracking. A job failing here settles only its own attempt and leaves the other's in force,
// a window starting settles nothing, and the other job, finishing, is the moment's hold.
TEST_F(HoldClip, AnAttemptOfAJobRunningElsewhereIsLeftToIt) {
  std::string lock_error;
  auto elsewhere = share_hold_jobs_lock(lock_error);
  ASSERT_TRUE(elsewhere) << lock_error;
  app_db().exec(
      "INSERT INTO holds (id, segment_id, run_id, file_hash, seeds, fps, status, current) "
      "VALUES (2, 3, 2, 'bb', '[]', 10, 'tracking', 1)");

  env_.set("FAKE_EXIT", "1");
  EXPECT_EQ(ok("hold_clip", args(one(91.5, {0.1, 0.2, 0.4, 0.9})))["ok"], false);
  EXPECT_EQ(statuses(), "1:ready/1 2:tracking/1 3:failed/0");
  App next;
  recover_unfinished_holds(next);
  EXPECT_EQ(statuses(), "1:ready/1 2:tracking/1 3:failed/0");

  // The other job finishes, as the engine does.
  app_db().exec(
      "UPDATE holds SET status = 'ready', quality = 'held' WHERE id = 2;"
      "UPDATE holds SET current = 0 WHERE segment_id = 3 AND id < 2");
  elsewhere.reset();
  EXPECT_EQ(ok("hold_track", {{"segmentId", 3}})["holdId"], 2);

  // With no job running anywhere, an attempt left tracking is abandoned and settled.
  app_db().exec(
      "INSERT INTO holds (id, segment_id, run_id, file_hash, seeds, fps, status, current) "
      "VALUES (4, 3, 2, 'bb', '[]', 10, 'tracking', 1)");
  recover_unfinished_holds(next);
  EXPECT_EQ(statuses(), "1:ready/0 2:ready/1 3:failed/0 4:failed/0");
}

}  // namespace
}  // namespace tovu
