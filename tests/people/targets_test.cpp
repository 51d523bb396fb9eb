// Picking, unpicking and re-picking targets, and the tracklet a pick belongs to.
#include "people/targets.hpp"

#include <gtest/gtest.h>

#include <future>

#include "people_fixture.hpp"

namespace tovu {
namespace {

using testing::PeopleTest;

const Box kTall{0.123456, 0.2, 0.3, 0.6};

class Targets : public PeopleTest {
 protected:
  Json add(const std::string& hash, double t_s, int64_t box_id) {
    return Json{{"fileHash", hash}, {"tS", t_s}, {"boxId", box_id}};
  }
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    auto st = app_db().prepare(
        "SELECT id, file_hash, member_hash, t_ms, box, class, box_id, current FROM targets ORDER "
        "BY id");
    while (st.step()) {
      std::string row;
      for (int c = 0; c < 8; ++c) row += (c ? "|" : "") + st.text(c);
      out.push_back(row);
    }
    return out;
  }
};

TEST_F(Targets, PickingTakesTheBoxWithinTheWindowAndWritesItOnce) {
  app_db();
  people("aa")
      .box(7, 1000, kTall)
      .box(8, 0, kTall)
      .box(9, 1000, kTall, "person", 1, 1)
      .box(10, 1000, kTall, "cat");
  struct Case {
    double t_s;
    int64_t box_id;
    std::string answer;  // the id, or the refusal
  };
  for (const Case& c : std::vector<Case>{
           {1.26, 7, "1"},  // 260 ms away
           {0.74, 7, "1"},  // the same box again: the same row
           {1.261, 7, kBoxGone},
           {-2.0, 8, "2"},  // before the start counts as 0
           {1.0, 9, kCameraCarrier},
           {1.0, 10, kPeopleAndAnimalsOnly},
           {1.0, 99, kBoxGone},
       }) {
    Answer a = call("add_target", add("aa", c.t_s, c.box_id));
    EXPECT_EQ(a.ok ? to_compact(a.reply.json) : a.error, c.answer) << c.t_s << " " << c.box_id;
  }
  EXPECT_EQ(rows(), (std::vector<std::string>{"1|aa|aa|1000|[0.1235,0.2,0.3,0.6]|person|7|1",
                                              "2|aa|aa|0|[0.1235,0.2,0.3,0.6]|person|8|1"}));
  EXPECT_EQ(error("add_target", add("aa", INFINITY, 7)), kFrameUnreadable);
  EXPECT_EQ(error("add_target", add("aa", NAN, 7)), kFrameUnreadable);
}

TEST_F(Targets, InAReelTheNearerMemberWinsAndATieKeepsTheEarlier) {
  reel("ee", {{"aa", 0, 60000}, {"bb", 60000, 30000}});
  // Box 5 exists in both members.
  people("aa").box(5, 59900, kTall);
  people("bb").box(5, 50, kTall).box(6, 100, kTall);
  EXPECT_EQ(ok("add_target", add("ee", 60.0, 5)), 1);    // 100 ms in aa, 50 ms in bb
  EXPECT_EQ(ok("add_target", add("ee", 59.975, 5)), 2);  // 75 ms either way: aa comes first
  EXPECT_EQ(rows()[0].substr(0, 16), "1|ee|bb|50|[0.12");
  EXPECT_EQ(rows()[1].substr(0, 19), "2|ee|aa|59900|[0.12");
}

TEST_F(Targets, PickingNeedsTovuDbWithThePeopleTables) {
  people("aa").box(7, 1000, kTall);
  EXPECT_EQ(error("add_target", add("aa", 1, 7)), kStillGettingReady);
  app_db().exec("DROP TABLE target_matches");
  EXPECT_EQ(error("add_target", add("aa", 1, 7)), kBringUpToDate);
}

TEST_F(Targets, RemovingAndRestoringKeepTheRow) {
  // No tovu.db: nothing to do, and no failure.
  EXPECT_EQ(ok("remove_target", {{"id", 1}}), nullptr);
  app_db();
  people("aa").box(7, 1000, kTall);
  EXPECT_EQ(error("remove_target", {{"id", 1}}), kNoRecordOfPick);
  ASSERT_EQ(ok("add_target", add("aa", 1, 7)), 1);
  ok("remove_target", {{"id", 1}});
  ok("remove_target", {{"id", 1}});  // already removed still counts
  EXPECT_EQ(rows().at(0).back(), '0');
  ok("restore_target", {{"id", 1}});
  EXPECT_EQ(rows().at(0).back(), '1');
  ok("remove_target", {{"id", 1}});
  EXPECT_EQ(ok("add_target", add("aa", 1, 7)), 1);  // picking it again brings the row back
  EXPECT_EQ(rows(), (std::vector<std::string>{"1|aa|aa|1000|[0.1235,0.2,0.3,0.6]|person|7|1"}));
  EXPECT_EQ(
      error("restore_target", {{"id", "1"}}),
      "The command \u201Crestore_target\u201D can't use the value of \u201Cid\u201D: it must be "
      "a whole number.");
}

// A pick made while another connection writes waits its turn, and sees what that writer did:
// a removed pick brought back, or the same box picked in another window meanwhile, stays one
// row.
TEST_F(Targets, APickWaitsForAnotherWriterAndStaysOneRow) {
  struct Case {
    const char* name;
    bool picked_before;  // and removed since
    const char* meanwhile;
  };
  people("aa").box(7, 1000, kTall);
  for (const Case& c : {Case{"picked again", true, ""},
                        Case{"picked in another window meanwhile", false,
                             "INSERT INTO targets (file_hash, member_hash, t_ms, box, class, "
                             "box_id, current, created_at) VALUES ('aa', 'aa', 1000, "
                             "'[0.1235,0.2,0.3,0.6]', 'person', 7, 1, 'x')"}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(work() / "tovu.db");
    app_db();
    if (c.picked_before) {
      ASSERT_EQ(ok("add_target", add("aa", 1, 7)), 1);
      ok("remove_target", {{"id", 1}});
    }
    sql::Database other = app_db();
    other.exec("BEGIN IMMEDIATE");
    std::future<Answer> pick =
        std::async(std::launch::async, [&] { return call("add_target", add("aa", 1, 7)); });
    EXPECT_EQ(pick.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    if (*c.meanwhile) other.exec(c.meanwhile);
    other.exec("COMMIT");
    ASSERT_EQ(pick.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    Answer answer = pick.get();
    EXPECT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.reply.json, 1);
    EXPECT_EQ(rows(), (std::vector<std::string>{"1|aa|aa|1000|[0.1235,0.2,0.3,0.6]|person|7|1"}));
  }
}

TEST_F(PeopleTest, APickFindsItsTrackletByBoxIdThenByOverlap) {
  auto file = people("aa");
  file.box(1, 500, {0, 0, 0.5, 1}, "person", 4)
      .box(2, 500, {0.125, 0, 0.5, 1}, "person", 5)
      .box(3, 500, {0, 0, 0.5, 1}, "dog", 6)
      .box(4, 500, {0.75, 0, 1, 1}, "person", 7)
      .box(5, 500, {0, 0, 0.5, 1}, "person");  // no tracklet
  const Box pick{0.125, 0, 0.5, 1};
  EXPECT_EQ(find_target_tracklet(file.db(), 1, 500, pick, "person"), 4);
  EXPECT_EQ(find_target_tracklet(file.db(), 1, 0, pick, "person"), std::nullopt);  // other time
  EXPECT_EQ(find_target_tracklet(file.db(), std::nullopt, 500, pick, "person"), 5);
  EXPECT_EQ(find_target_tracklet(file.db(), 5, 500, pick, "person"), 5);  // by overlap
  // Exactly half is enough; a later row needs a strictly better overlap.
  EXPECT_EQ(find_target_tracklet(file.db(), std::nullopt, 500, {0.25, 0, 0.5, 1}, "dog"), 6);
  EXPECT_EQ(find_target_tracklet(file.db(), std::nullopt, 500, {0.25, 0, 0.5, 1}, "person"), 5);
  EXPECT_EQ(find_target_tracklet(file.db(), std::nullopt, 500, {0.5, 0, 0.75, 1}, "person"),
            std::nullopt);
}

}  // namespace
}  // namespace tovu
