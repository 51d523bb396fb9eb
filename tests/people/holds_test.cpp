// The hold in force for a moment, releasing holds, and settling unfinished attempts (after a
// failed job and at start-up).
#include "people/holds.hpp"

#include <gtest/gtest.h>

#include <future>
#include <tuple>

#include "app/startup.hpp"
#include "people_fixture.hpp"

namespace tovu {
namespace {

using testing::PeopleTest;

class Holds : public PeopleTest {
 protected:
  // Run 1 on video aa, run 2 on reel ee (aa at 0 s, bb at 60 s); moments 1 and 2 of run 1, 3 of
  // run 2 in bb.
  void SetUp() override {
    PeopleTest::SetUp();
    reel("ee", {{"aa", 0, 60000}, {"bb", 60000, 30000}});
    app_db().exec(
        "INSERT INTO runs (id, file_hash, source_file, created_at, duration_s, settings) VALUES "
        "(1, 'aa', '/a.mp4', 'x', 60, '{}'), (2, 'ee', '', 'x', 90, '{}');"
        "INSERT INTO segments (id, run_id, source_file, file_hash, start_ms, end_ms) VALUES "
        "(1, 1, '/a.mp4', 'aa', 0, 5000), (2, 1, '/a.mp4', 'aa', 5000, 9000),"
        "(3, 2, '/b.mp4', 'bb', 1000, 4000)");
  }
  // A hold row: id, segment, status, quality (or null), current.
  void hold(int64_t id, int64_t segment, const char* status, const char* quality, int current,
            const char* seeds = R"([{"t_s":1.5,"box":[0.1,0.2,0.3,0.4]}])",
            const char* track = R"({"fps":10})") {
    int64_t run = segment == 3 ? 2 : 1;
    auto st = app_db().prepare(
        "INSERT INTO holds (id, segment_id, run_id, file_hash, seeds, t0_ms, fps, track, framing, "
        "status, quality, detail, current) VALUES (?1, ?2, ?3, ?4, ?5, 1000, 10, ?6, NULL, ?7, "
        "?8, NULL, ?9)");
    st.bind(1, id).bind(2, segment).bind(3, run).bind(4, segment == 3 ? "bb" : "aa");
    st.bind(5, seeds).bind(6, track).bind(7, status);
    if (quality)
      st.bind(8, quality);
    else
      st.bind_null(8);
    st.bind(9, current);
    st.run();
  }
  // "id:status/detail/current" for every hold.
  std::string rows() {
    std::string out;
    auto st = app_db().prepare(
        "SELECT id, status, COALESCE(detail, '-'), current FROM holds ORDER BY id");
    while (st.step()) {
      out += (out.empty() ? "" : " ") + st.text(0) + ":" + st.text(1) + "/" + st.text(2) + "/" +
             st.text(3);
    }
    return out;
  }
  std::string in_force(int64_t segment) {
    Json view = ok("hold_track", {{"segmentId", segment}});
    if (view.is_null()) return "null";
    return to_compact(view["holdId"]) + " " + view["status"].get<std::string>() + " " +
           to_compact(view["detail"]);
  }
};

TEST_F(Holds, SettlingKeepsTheNewestUsableHoldElseTheFailedAttempt) {
  struct Case {
    const char* quality_of_3;
    std::string rows;
    std::string in_force;
  };
  for (const Case& c : std::vector<Case>{
           {"partly", "3:ready/-/1 7:failed/interrupted/0", "3 ready null"},
           {nullptr, "3:ready/-/0 7:failed/interrupted/1", "7 failed \"interrupted\""},
       }) {
    app_db().exec("DELETE FROM holds");
    hold(3, 1, "ready", c.quality_of_3, 1);
    hold(7, 1, "tracking", nullptr, 1);
    EXPECT_EQ(in_force(1), "7 tracking null");
    EXPECT_EQ(settle_holds(app_db(), 1), 1u);
    EXPECT_EQ(rows(), c.rows);
    EXPECT_EQ(in_force(1), c.in_force);
  }
}

TEST_F(Holds, SettlingTouchesOnlyTheMomentAskedForOrEveryMoment) {
  hold(1, 1, "tracking", nullptr, 0);  // already released: only marked
  hold(2, 1, "ready", "held", 1);
  hold(3, 2, "tracking", nullptr, 1);
  hold(4, 3, "tracking", nullptr, 1);
  EXPECT_EQ(settle_holds(app_db(), 2), 1u);
  EXPECT_EQ(rows(), "1:tracking/-/0 2:ready/-/1 3:failed/interrupted/1 4:tracking/-/1");
  EXPECT_EQ(settle_holds(app_db(), 2), 0u);
  // Start-up settles every moment.
  App app;
  recover_unfinished_holds(app);
  EXPECT_EQ(rows(),
            "1:failed/interrupted/0 2:ready/-/1 3:failed/interrupted/1 4:failed/interrupted/1");
  EXPECT_EQ(settle_holds(app_db(), std::nullopt), 0u);
}

// A settle that begins while another connection writes waits its turn rather than failing.
TEST_F(Holds, SettlingWaitsForAnotherWriter) {
  hold(7, 1, "tracking", nullptr, 1);
  sql::Database other = app_db();
  other.exec("BEGIN IMMEDIATE");
  std::future<size_t> settled = std::async(std::launch::async, [&] {
    sql::Database db = app_db();
    return settle_holds(db, 1);
  });
  EXPECT_EQ(settled.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  other.exec("COMMIT");
  ASSERT_EQ(settled.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(settled.get(), 1u);
  EXPECT_EQ(rows(), "7:failed/interrupted/1");
}

// While another job may still be working, only the attempt named is settled, and an earlier
// attempt still tracking stays the hold in force for its job to finish.
TEST_F(Holds, SettlingOneAttemptLeavesTheTrackingOnesOfOtherJobs) {
  struct Case {
    const char* name;
    std::vector<std::tuple<int64_t, const char*, const char*, int>> holds;  // id, status, quality, current
    int64_t settled;
    std::string rows;
  };
  for (const Case& c : std::vector<Case>{
           {"another job's earlier attempt stays in force",
            {{2, "ready", "held", 1}, {5, "tracking", nullptr, 1}, {7, "tracking", nullptr, 1}},
            7,
            "2:ready/-/1 5:tracking/-/1 7:failed/interrupted/0"},
           {"a usable hold newer than the other job's attempt stays in force",
            {{5, "tracking", nullptr, 1}, {6, "ready", "partly", 1}, {7, "tracking", nullptr, 1}},
            7,
            "5:tracking/-/1 6:ready/-/1 7:failed/interrupted/0"},
           {"another job's later attempt is left as it is",
            {{2, "ready", nullptr, 1}, {5, "tracking", nullptr, 1}, {7, "tracking", nullptr, 1}},
            5,
            "2:ready/-/0 5:failed/interrupted/1 7:tracking/-/1"},
           {"an attempt no longer tracking is left",
            {{5, "ready", "held", 1}},
            5,
            "5:ready/-/1"},
       }) {
    SCOPED_TRACE(c.name);
    app_db().exec("DELETE FROM holds");
    for (const auto& [id, status, quality, current] : c.holds) hold(id, 1, status, quality, current);
    settle_hold(app_db(), c.settled);
    EXPECT_EQ(rows(), c.rows);
  }
}

TEST_F(Holds, StartUpLeavesADatabaseWithoutHoldsAlone) {
  hold(1, 1, "tracking", nullptr, 1);
  app_db().exec("ALTER TABLE runs DROP COLUMN rendered_holds");
  App app;
  recover_unfinished_holds(app);
  EXPECT_EQ(rows(), "1:tracking/-/1");
  std::filesystem::remove(work() / "tovu.db");
  recover_unfinished_holds(app);  // nothing to recover
  EXPECT_FALSE(std::filesystem::exists(work() / "tovu.db"));
}

TEST_F(Holds, TheTrackIsOnTheRunsTimeLine) {
  hold(5, 3, "ready", "held", 1,
       R"([{"t_s":1.5,"box":[0.1,0.2,0.3,0.4]},{"t_s":2,"box":[0,0,1,1]}])");
  EXPECT_EQ(to_compact(ok("hold_track", {{"segmentId", 3}})),
            R"({"holdId":5,"status":"ready","quality":"held","detail":null,"t0S":61.0,"fps":10.0,)"
            R"("seeds":[{"tS":61.5,"box":[0.1,0.2,0.3,0.4]},{"tS":62.0,"box":[0.0,0.0,1.0,1.0]}],)"
            R"("track":{"fps":10},"framing":null})");
  // Unreadable seeds and track; no start.
  app_db().exec("UPDATE holds SET seeds = '[{\"t_s\":1}]', track = '{', t0_ms = NULL");
  Json view = ok("hold_track", {{"segmentId", 3}});
  EXPECT_EQ(view["seeds"], Json::array());
  EXPECT_EQ(view["track"], nullptr);
  EXPECT_EQ(view["t0S"], nullptr);
  EXPECT_EQ(view["status"], "ready");
  // Text naming a key twice is as unreadable: a seed's time, or a key anywhere in the track.
  app_db().exec(
      "UPDATE holds SET seeds = '[{\"t_s\":1,\"t_s\":2,\"box\":[0,0,1,1]}]', "
      "track = '{\"boxes\":[{\"t\":1,\"t\":2}]}', framing = '{\"zoom\":1}'");
  view = ok("hold_track", {{"segmentId", 3}});
  EXPECT_EQ(view["seeds"], Json::array());
  EXPECT_EQ(view["track"], nullptr);
  EXPECT_EQ(view["framing"], Json::parse(R"({"zoom":1})"));
  // The video left the run's reel.
  app_db().exec("DELETE FROM reel_members WHERE file_hash = 'bb'");
  EXPECT_EQ(ok("hold_track", {{"segmentId", 3}}), nullptr);
  // A column of another type fails with the database's words.
  app_db().exec("UPDATE holds SET fps = 'fast'");
  EXPECT_NE(error("hold_track", {{"segmentId", 3}}).find("fps"), std::string::npos);
}

TEST_F(Holds, UnholdReleasesEveryHoldOfTheMoment) {
  hold(1, 1, "ready", "held", 1);
  hold(2, 1, "ready", "held", 1);
  hold(3, 2, "ready", "held", 1);
  EXPECT_EQ(ok("unhold", {{"segmentId", 1}}), nullptr);
  EXPECT_EQ(ok("unhold", {{"segmentId", 9}}), nullptr);
  EXPECT_EQ(rows(), "1:ready/-/0 2:ready/-/0 3:ready/-/1");
  EXPECT_EQ(in_force(1), "null");
}

TEST_F(PeopleTest, WithoutHoldsThereIsNoTrack) {
  EXPECT_EQ(ok("hold_track", {{"segmentId", 1}}), nullptr);
  EXPECT_EQ(ok("unhold", {{"segmentId", 1}}), nullptr);
  app_db().exec("ALTER TABLE holds DROP COLUMN framing");
  EXPECT_EQ(ok("hold_track", {{"segmentId", 1}}), nullptr);
  EXPECT_EQ(ok("unhold", {{"segmentId", 1}}), nullptr);
}

}  // namespace
}  // namespace tovu
