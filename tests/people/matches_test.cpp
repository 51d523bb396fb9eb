// A target's matches with their times, spans and thumbnails, and the user's verdicts.
#include "people/matches.hpp"

#include <gtest/gtest.h>

#include "people_fixture.hpp"

namespace tovu {
namespace {

using testing::PeopleTest;

class Matches : public PeopleTest {
 protected:
  // Target 1 of reel ee (members aa at 0 s and bb at 60 s), removed, with matches.
  void SetUp() override {
    PeopleTest::SetUp();
    reel("ee", {{"aa", 0, 60000}, {"bb", 60000, 30000}});
    auto db = app_db();
    db.exec(
        "INSERT INTO targets (file_hash, member_hash, t_ms, box, class, box_id, current, "
        "created_at) VALUES ('ee', 'aa', 1000, '[0.1,0.2,0.3,0.4]', 'person', 1, 0, 'x');"
        "INSERT INTO target_matches (target_id, member_hash, tracklet, box_id, t_ms, box, round, "
        "rank, score, verdict, created_at) VALUES "
        "(1, 'bb', 3, 30, 1500, '[0.5,0.5,0.6,0.9]', 2, 1, 0.9, '', 'x'),"
        "(1, 'bb', 4, 40, 2000, 'not a box', 1, 2, 0.5, 'no', 'x'),"
        "(1, 'aa', 9, 90, 4000, '[0.5,0.5,0.6,0.9]', 1, 1, 0.5, 'yes', 'x'),"
        "(1, 'cc', 3, 30, 1500, '[0.5,0.5,0.6,0.9]', 1, 3, 0.5, '', 'x')");
    people("bb").tracklet(3, 1000, 2500, std::string("\xff", 1));
  }
};

TEST_F(Matches, ListedByRoundAndRankInReelTime) {
  Json list = ok("target_matches", {{"targetId", 1}});
  EXPECT_EQ(to_compact(list),
            // aa has no people database: the match spans its own frame, without thumbnail.
            R"([{"id":3,"round":1,"rank":1,"t_s":4.0,"start_s":4.0,"end_s":4.5,)"
            R"("box":[0.5,0.5,0.6,0.9],"thumb":null,"verdict":"yes"},)"
            // bb's tracklet 4 is missing: the same.
            R"({"id":2,"round":1,"rank":2,"t_s":62.0,"start_s":62.0,"end_s":62.5,)"
            R"("box":[0.0,0.0,0.0,0.0],"thumb":null,"verdict":"no"},)"
            R"({"id":1,"round":2,"rank":1,"t_s":61.5,"start_s":61.0,"end_s":63.0,)"
            R"("box":[0.5,0.5,0.6,0.9],"thumb":"data:image/jpeg;base64,/w==","verdict":""}])");
  // The match in cc, which is not part of the reel, is left out; an unknown target has none.
  EXPECT_EQ(ok("target_matches", {{"targetId", 7}}), Json::array());
}

TEST_F(Matches, AMatchRowOfAnotherTypeFailsTheListing) {
  app_db().exec("UPDATE target_matches SET verdict = X'00' WHERE id = 2");
  EXPECT_NE(error("target_matches", {{"targetId", 1}}).find("verdict"), std::string::npos);
}

TEST_F(Matches, VerdictsAreYesOrNo) {
  struct Case {
    Json args;
    std::string refusal;  // empty: accepted
  };
  for (const Case& c : std::vector<Case>{
           {{{"matchId", 1}, {"verdict", "yes"}}, ""},
           {{{"matchId", 1}, {"verdict", "yes"}}, ""},  // the same answer again
           {{{"matchId", 2}, {"verdict", "no"}}, ""},
           {{{"matchId", 1}, {"verdict", "Yes"}},
            "Yes is not an answer Tovu knows. A match is either them or not."},
           {{{"matchId", 1}, {"verdict", " no"}},
            " no is not an answer Tovu knows. A match is either them or not."},
           {{{"matchId", 99}, {"verdict", "no"}}, kNoRecordOfMatch},
       }) {
    Answer a = call("set_match_verdict", c.args);
    EXPECT_EQ(a.ok ? "" : a.error, c.refusal) << c.args;
  }
  auto st = app_db().prepare("SELECT group_concat(verdict, ',') FROM target_matches ORDER BY id");
  st.step();
  EXPECT_EQ(st.text(0), "yes,no,yes,");
}

TEST_F(PeopleTest, WithoutThePeopleTablesThereAreNoMatches) {
  EXPECT_EQ(ok("target_matches", {{"targetId", 1}}), Json::array());
  EXPECT_EQ(error("set_match_verdict", {{"matchId", 1}, {"verdict", "yes"}}), kNoRecordOfMatch);
  app_db().exec("ALTER TABLE target_matches DROP COLUMN score");
  EXPECT_EQ(ok("target_matches", {{"targetId", 1}}), Json::array());
  EXPECT_EQ(error("set_match_verdict", {{"matchId", 1}, {"verdict", "yes"}}), kNoRecordOfMatch);
}

}  // namespace
}  // namespace tovu
