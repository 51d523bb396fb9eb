// Candidate sets: grouping, packing, naming, order and the judged filter, then the command
// on an engine database.
#include <gtest/gtest.h>

#include <fstream>

#include "sets/candidate_sets.hpp"
#include "sets_fixture.hpp"

namespace tovu::testing {
namespace {

using sets::VideoEntry;

// The closing 1 is the number of candidates, which the descriptions below do not show.
VideoEntry video(const std::string& path, double duration_s, int64_t judged = 0,
                 int64_t pending = 0) {
  return {path, duration_s, judged, pending, 1};
}

// "name (duration_s): reason" of each set, one per line.
std::string described(const std::vector<VideoEntry>& videos) {
  // Puts the sets into one text in the order they are returned, so a comparison also checks the
  // sorting. The cast drops fractions of a second.
  std::string all;
  for (const auto& set : sets::candidate_sets(videos)) {
    all += set.name + " (" + std::to_string(static_cast<int>(set.duration_s)) + "): " + set.reason +
           "\n";
  }
  return all;
}

// A set of several videos is named after their folder, and a lone one after its file. Only the
// last folder name counts: /mnt/trips/Day1 and /backup/Day1 fall into one group. With no folder
// the name is empty, and the title starts with " · ".
TEST(CandidateSets, PackGroupsIntoFolds) {
  struct Case {
    const char* what;
    std::vector<VideoEntry> videos;
    std::string sets;
  };
  const std::string never_reeled = "Never judged. Reeled so the sitting lands on one fold";
  // Lone videos show the lower limit: 80 s gives no set, 95 s does. A stamp such as 20250512093000
  // adds its day, 12/05, so clips of 50 s and 60 s from that day make one set of 110 s. Sets never
  // judged come first, then the longer before the shorter: 700 s with 19 judged precedes 500 s
  // with 3. Sets with 20 or 25 judged are left out, but one with 25 returns when a proposal is
  // pending.
  for (const Case& c : std::vector<Case>{
           {"a fold reached by the third",
            {video("/v/Trip/c.mp4", 60), video("/v/Trip/a.mp4", 240), video("/v/Trip/b.mp4", 60)},
            "Trip · 3 videos (360): " + never_reeled + "\n"},
           {"a remainder of 90 s or more",
            {video("/v/Trip/a.mp4", 240), video("/v/Trip/b.mp4", 60), video("/v/Trip/c.mp4", 30)},
            "Trip · 3 videos (330): " + never_reeled + "\n"},
           {"a short lone video", {video("/v/Trip/a.mp4", 80)}, ""},
           {"a lone video just long enough",
            {video("/v/Trip/a.mp4", 95)},
            "a.mp4 (95): Never judged\n"},
           {"a long video alone, the short ones together",
            {video("/v/Trip/b.mp4", 60), video("/v/Trip/long.mp4", 600),
             video("/v/Trip/c.mp4", 60)},
            "long.mp4 (600): Never judged\nTrip · 2 videos (120): " + never_reeled + "\n"},
           {"days of the time stamps; a stamp that carries the extension is none",
            {video("/v/Trip/CAM_20250512093000_001.mp4", 50),
             video("/v/Trip/CAM_20250513101500_002.mp4", 200),
             video("/v/Trip/CAM_20250512110000_003.mp4", 60),
             video("/v/Trip/clip_20250512093000.mp4", 100)},
            "CAM_20250513101500_002.mp4 (200): Never judged\n"
            "Trip · 12/05 · 2 videos (110): " +
                never_reeled +
                "\n"
                "clip_20250512093000.mp4 (100): Never judged\n"},
           {"folders of one name in different places",
            {video("/mnt/trips/Day1/a.mp4", 60), video("/backup/Day1/b.mp4", 60)},
            "Day1 · 2 videos (120): " + never_reeled + "\n"},
           {"no folder name",
            {video("a.mp4", 50), video("/b.mp4", 50)},
            " · 2 videos (100): " + never_reeled + "\n"},
           {"never judged first, then the longest",
            {video("/v/One/a.mp4", 500, 3), video("/v/Two/a.mp4", 100),
             video("/v/Three/a.mp4", 200), video("/v/Four/a.mp4", 700, 19)},
            "a.mp4 (200): Never judged\na.mp4 (100): Never judged\n"
            "a.mp4 (700): 19 judged — short of a fold that measures\n"
            "a.mp4 (500): 3 judged — short of a fold that measures\n"},
           {"well judged sets drop out unless something waits",
            {video("/v/One/a.mp4", 100, 25), video("/v/Two/a.mp4", 100, 25, 1),
             video("/v/Three/a.mp4", 100, 20)},
            "a.mp4 (100): 1 already waiting on a verdict\n"},
       }) {
    EXPECT_EQ(described(c.videos), c.sets) << c.what;
  }
}

TEST(CandidateSets, MembersComeInFileNameOrderWithTheirSums) {
  // The members are given out of order on purpose. Their counts add up across the set: judged 1 +
  // 10 + 0 = 11, pending 2 + 20 + 0 = 22, candidates 3 + 30 + 5 = 38.
  std::vector<sets::CandidateSet> found = sets::candidate_sets({{"/v/T/b.mp4", 100, 1, 2, 3},
                                                                {"/v/T/B.mp4", 100, 10, 20, 30},
                                                                {"/v/T/a.mp4", 200, 0, 0, 5}});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].key, "/v/T/B.mp4|/v/T/a.mp4|/v/T/b.mp4");  // by bytes: upper case first
  EXPECT_EQ(found[0].paths.size(), 3u);
  EXPECT_EQ(found[0].judged, 11);
  EXPECT_EQ(found[0].pending, 22);
  EXPECT_EQ(found[0].candidates, 38);
  // Pending proposals decide the reason even though 11 are already judged.
  EXPECT_EQ(found[0].reason, "22 already waiting on a verdict");
}

class JudgeSets : public SetsCommands {
 protected:
  void add_segment(const std::string& hash, const std::string& source, int64_t start_ms,
                   int64_t end_ms) {
    data().insert("segments", {{"run_id", 1},
                               {"file_hash", hash},
                               {"source_file", source},
                               {"start_ms", start_ms},
                               {"end_ms", end_ms}});
  }
};

TEST_F(JudgeSets, CountsEachVideosJudgementsFromTheDatabase) {
  fs::create_directories(root() / "Trip");
  std::string a = (root() / "Trip" / "a.mp4").string();
  std::string b = (root() / "Trip" / "b.mp4").string();
  // Only the first file is created, so the set starts as not present; it becomes present once the
  // second exists too.
  std::ofstream(a) << "video";
  add_segment(kVideoA, a, 0, 5'000);
  add_segment(kVideoA, a, 0, 5'000);  // the same span again
  // A video's length is taken from its furthest segment end, not from the sum of its spans: 240 s
  // here and 60 s for the other video make the 300.0 below. The candidates are the distinct spans,
  // two here and one there, so 3.
  add_segment(kVideoA, a, 50'000, 240'000);
  add_segment(kVideoB, b, 0, 60'000);
  add_segment(kVideoC, "", 0, 600'000);                               // no source file
  add_segment("dddddddddddddddddddddddddddddddd", "/v/d.mp4", 0, 0);  // reaches nothing
  add_proposal(kVideoA, "b", 1, 0, 4'000, {{"verdict", "yes"}});
  add_label(kVideoA, 0, 4'000, "positive");  // its verdict label
  add_label(kVideoA, 100'000, 110'000, "negative");
  add_proposal(kVideoA, "b", 2, 100'000, 105'000);  // covered by a label: not waiting
  add_proposal(kVideoB, "b", 1, 10'000, 20'000);    // waiting
  add_proposal(kVideoB, "b", 2, 30'000, 40'000);    // waiting

  Answer answer = call("judge_sets");
  ASSERT_TRUE(answer.ok) << answer.error;
  // Of the 3 judged, two are the labels and one comes from the proposals table. Both pending ones
  // belong to the second video.
  EXPECT_EQ(to_compact(answer.reply.json),
            R"([{"key":")" + a + "|" + b + R"(","name":"Trip · 2 videos","paths":[")" + a +
                R"(",")" + b +
                R"("],"duration_s":300.0,"judged":3,"pending":2,"candidates":3,)"
                R"("reason":"2 already waiting on a verdict","present":false}])");
  std::ofstream(b) << "video";
  EXPECT_EQ(call("judge_sets").reply.json[0]["present"], true);

  // Without the proposals, their counts are 0 and the command goes on.
  data().exec("DROP TABLE proposals");
  // With nothing pending the reason falls back to the judged count, now 2 because only the labels
  // are left.
  EXPECT_EQ(call("judge_sets").reply.json[0]["reason"], "2 judged — short of a fold that measures");
}

TEST_F(JudgeSets, WithoutADatabaseOrSegments) {
  // data() creates the database on first use, so this call must come before it to meet a folder
  // without one. That gives an empty list.
  Answer none = call("judge_sets");
  ASSERT_TRUE(none.ok);
  EXPECT_EQ(none.reply.json, Json::array());
  data().exec("DROP TABLE segments");
  // Unlike the proposals table, the segments table is required: its absence is reported as an
  // error, not as an empty list.
  EXPECT_NE(call("judge_sets").error.find("no such table: segments"), std::string::npos);
}

}  // namespace
}  // namespace tovu::testing
