// The list of picks and the on-screen time of each.
#include "people/target_view.hpp"

#include <gtest/gtest.h>

#include "people_fixture.hpp"

namespace tovu {
namespace {

using testing::PeopleTest;

std::string spans_text(const Spans& s) {
  std::string out;
  for (const auto& [a, b] : s.spans) out += "[" + to_compact(a) + "," + to_compact(b) + "]";
  return out + " " + to_compact(s.on_screen_s);
}

TEST(OnScreen, AMomentCoversTheBinsAroundIt) {
  EXPECT_EQ(moment_interval(1000), (BinInterval{3, 5}));
  EXPECT_EQ(moment_interval(0), (BinInterval{0, 1}));
  EXPECT_EQ(moment_interval(10000), (BinInterval{39, 41}));
}

TEST_F(PeopleTest, TrackletFramesBecomeSpans) {
  struct Case {
    std::vector<std::pair<int64_t, double>> frames;  // time, height
    int64_t offset;
    std::optional<int64_t> length;
    std::string spans;
  };
  for (const Case& c : std::vector<Case>{
           {{{0, 0.2}, {500, 0.2}, {1000, 0.2}}, 0, {}, "[0.0,1.5] 1.5"},
           // Out of sight for longer than 1.5 s: no points in between.
           {{{0, 0.2}, {2000, 0.2}}, 0, {}, "[0.0,0.5][1.75,2.5] 1.25"},
           // Points at 400 ms (0.1 high) and 800 ms (0.15) count; the first frame does not.
           {{{0, 0.05}, {1200, 0.2}}, 0, {}, "[0.25,1.5] 1.25"},
           // Points at 400 and 800 ms are too small (0.06, 0.09).
           {{{0, 0.03}, {1200, 0.12}}, 0, {}, "[1.0,1.5] 0.5"},
           {{{0, 0.2}, {500, 0.2}}, 60000, {}, "[59.75,61.0] 1.25"},
           // A 10 s project: nothing past bin 40.
           {{{9500, 0.2}, {10000, 0.2}}, 0, 10000, "[9.25,10.25] 1.0"},
           {{{0, 0.05}}, 0, {}, " 0.0"},
       }) {
    std::filesystem::remove(people_db_path("aa"));
    auto file = people("aa");
    int64_t id = 1;
    for (const auto& [t, h] : c.frames) file.box(id++, t, {0.1, 0.1, 0.3, 0.1 + h}, "person", 8);
    file.box(id, 700, {0, 0, 1, 1}, "person", 9);  // another subject
    EXPECT_EQ(spans_text(join_spans(tracklet_bins(file.db(), 8, c.offset), c.length)), c.spans)
        << c.spans;
  }
}

class TargetView : public PeopleTest {
 protected:
  void target(const std::string& project, const std::string& member, int64_t t_ms,
              const std::string& box, std::optional<int64_t> box_id, int64_t current = 1) {
    auto st = app_db().prepare(
        "INSERT INTO targets (file_hash, member_hash, t_ms, box, class, box_id, current, "
        "created_at) VALUES (?1, ?2, ?3, ?4, 'person', ?5, ?6, 'x')");
    st.bind(1, project).bind(2, member).bind(3, t_ms).bind(4, box).bind(5, box_id).bind(6, current);
    st.run();
  }
  void match(int64_t target, const std::string& member, int64_t tracklet, const char* verdict) {
    auto st = app_db().prepare(
        "INSERT INTO target_matches (target_id, member_hash, tracklet, t_ms, box, round, rank, "
        "verdict, created_at) VALUES (?1, ?2, ?3, 0, '[0,0,1,1]', 1, 1, ?4, 'x')");
    st.bind(1, target).bind(2, member).bind(3, tracklet).bind(4, verdict);
    st.run();
  }
};

TEST_F(TargetView, PicksWithoutAScanCountOnlyTheirOwnMoment) {
  EXPECT_EQ(ok("targets", {{"fileHash", "aa"}}), Json::array());  // no tovu.db
  target("aa", "aa", 10000, "[0.1,0.1,0.3,0.3]", 4);
  target("aa", "aa", 10000, "[0.1,0.1,0.3,0.19]", 5);
  target("aa", "aa", 10000, "[0.1,0.1,0.3,0.3]", 6, 0);  // removed
  target("aa", "bb", 10000, "[0.1,0.1,0.3,0.3]", 6);     // not a member
  Json list = ok("targets", {{"fileHash", "aa"}});
  EXPECT_EQ(to_compact(list),
            R"([{"id":1,"class":"person","t_s":10.0,"box":[0.1,0.1,0.3,0.3],"thumb":null,)"
            R"("ready":false,"shown":0,"matched":0,"on_screen_s":0.75,"spans":[[9.75,10.5]]},)"
            R"({"id":2,"class":"person","t_s":10.0,"box":[0.1,0.1,0.3,0.19],"thumb":null,)"
            R"("ready":false,"shown":0,"matched":0,"on_screen_s":0.0,"spans":[]}])");
  app_db().exec("DROP TABLE target_matches");
  EXPECT_EQ(ok("targets", {{"fileHash", "aa"}}), Json::array());
}

TEST_F(TargetView, ConfirmedMatchesAddTheirTrackletsAtTheirMembersOffsets) {
  reel("ee", {{"aa", 0, 4000}, {"bb", 4000, 2000}});
  people("aa").box(1, 500, {0.1, 0.1, 0.3, 0.5}, "person", 3).tracklet(3, 500, 500, "\x01");
  people("bb").box(7, 1000, {0.1, 0.1, 0.3, 0.5}, "person", 2).box(8, 0, {0, 0, 1, 1}, "person", 5);
  target("ee", "aa", 500, "[0.1,0.1,0.3,0.5]", 1);
  match(1, "bb", 2, "yes");
  match(1, "bb", 5, "no");
  match(1, "cc", 2, "yes");  // not a member of ee
  Json view = ok("targets", {{"fileHash", "ee"}})[0];
  EXPECT_EQ(view["ready"], true);
  EXPECT_EQ(view["thumb"], "data:image/jpeg;base64,AQ==");
  EXPECT_EQ(view["shown"], 3);
  EXPECT_EQ(view["matched"], 2);
  // The pick at 0.5 s and the match at 4 + 1 s; the project ends at 6 s.
  EXPECT_EQ(to_compact(view["spans"]), "[[0.25,1.0],[4.75,5.5]]");
  EXPECT_EQ(view["on_screen_s"], 1.5);
}

}  // namespace
}  // namespace tovu
