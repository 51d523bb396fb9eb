// Proposals and verdicts through the real dispatcher on an engine database.
#include <gtest/gtest.h>

#include <fstream>

#include "media/media_view.hpp"
#include "sets/verdicts.hpp"
#include "sets_fixture.hpp"

namespace tovu::testing {
namespace {

// Both helpers flatten a result into one string, so a single comparison checks content, count and
// order together. names() reads a command's answer, while labels() reads the table itself and so
// shows what was really stored.
class Verdicts : public SetsCommands {
 protected:
  // "hash-initial batch#ordinal" of each listed proposal.
  static std::string names(const Json& list) {
    std::string all;
    for (const auto& p : list) {
      // A listing asked for by reel gives entries without a file_hash, and those show as "?", as
      // in "?0#7".
      std::string hash = p.value("file_hash", std::string("?"));
      all += hash.substr(0, 1) + p["batch"].get<std::string>() + "#" +
             std::to_string(p["ordinal"].get<int64_t>()) + " ";
    }
    return all;
  }
  std::string labels() {
    std::string all;
    auto st = data().db().prepare(
        "SELECT file_hash, start_ms, end_ms, note, kind FROM labels ORDER BY id");
    while (st.step()) {
      all += st.text(0).substr(0, 1) + " " + std::to_string(st.int64(1)) + "-" +
             std::to_string(st.int64(2)) + " " + st.text(3) + " " + st.text(4) + ";";
    }
    return all;
  }
};

// The reel is 60 s of the first video followed by 40 s of the second. The label at 10-14 s covers
// ordinal 2 exactly and hides it, while the one at 41-50 s misses the first second of ordinal 3
// and leaves it listed.
TEST_F(Verdicts, ALabelHidesOnlyProposalsItWhollyCoversInItsOwnVideo) {
  std::string reel = data().add_reel("Trip", {{kVideoA, 60'000}, {kVideoB, 40'000}});
  add_proposal(kVideoA, "1", 2, 10'000, 14'000);  // covered below
  add_proposal(kVideoA, "1", 1, 30'000, 34'000);
  add_proposal(kVideoB, "0", 7, 5'000, 9'000);
  add_proposal(kVideoA, "1", 3, 40'000, 44'000);  // partly covered
  add_label(kVideoA, 10'000, 14'000);
  add_label(kVideoA, 41'000, 50'000);
  add_label(kVideoC, 0, 100'000);  // another video

  Json listed = ok("proposals", {{"fileHash", reel}});
  EXPECT_EQ(names(listed), "?0#7 ?1#1 ?1#3 ");
  // Times are answered on the reel's clock: 60 s of the first video plus 5 s into the second makes
  // 65 s.
  EXPECT_EQ(listed[0]["start_s"], 65.0);
  EXPECT_EQ(listed[0]["end_s"], 69.0);
  EXPECT_EQ(names(ok("pending_proposals")), "a1#1 a1#3 b0#7 ");
}

// Each verdict replaces the label of the one before, so labels() shows a single entry throughout,
// until clearing removes it.
TEST_F(Verdicts, SetVerdictKeepsOneLabelPerProposal) {
  add_proposal(kVideoA, "b", 1, 10'000, 14'000);
  auto set = [&](const std::string& verdict, Json start, Json end) {
    return call("set_verdict", {{"fileHash", kVideoA},
                                {"batch", "b"},
                                {"ordinal", 1},
                                {"verdict", verdict},
                                {"startS", start},
                                {"endS", end}});
  };
  // Verdicts are matched by exact case, and the refused word is quoted back.
  EXPECT_EQ(set("Yes", nullptr, nullptr).error, "Yes is not a verdict.");
  EXPECT_TRUE(set("yes", 12.5, 12.5).ok);  // not increasing: the proposal's own span
  EXPECT_EQ(labels(), "a 10000-14000 proposal b#1 positive;");
  // The span may reach outside the proposal's 10-14 s. The end is 15000.4 ms and is stored as
  // 15000.
  EXPECT_TRUE(set("yes", 9.5, 15.0004).ok);
  EXPECT_EQ(labels(), "a 9500-15000 proposal b#1 positive;");
  EXPECT_TRUE(set("no", 1, 2).ok);  // a no ignores a span
  EXPECT_EQ(labels(), "a 10000-14000 proposal b#1 negative;");
  EXPECT_EQ(data().text("SELECT verdict FROM proposals"), "no");
  // A judged proposal leaves the listing, and an empty listing is an empty array, not null.
  EXPECT_EQ(ok("proposals", {{"fileHash", kVideoA}}), Json::array());

  ok("clear_verdict", {{"fileHash", kVideoA}, {"batch", "b"}, {"ordinal", 1}});
  EXPECT_EQ(labels(), "");
  // Clearing leaves no value at all in the column, so the proposal counts as unjudged again.
  EXPECT_FALSE(data().text("SELECT verdict FROM proposals").has_value());
  EXPECT_EQ(call("clear_verdict", {{"fileHash", kVideoA}, {"batch", "b"}, {"ordinal", 2}}).error,
            "That proposal is no longer there.");
}

// The first verdict leaves a label and a verdict in place. Replacing them fails when the trigger
// refuses the new label, and the equal snapshot shows that the old label and the old "no" both
// survive.
TEST_F(Verdicts, AFailedVerdictWritesNothing) {
  add_proposal(kVideoA, "b", 1, 10'000, 14'000);
  ok("set_verdict", {{"fileHash", kVideoA}, {"batch", "b"}, {"ordinal", 1}, {"verdict", "no"}});
  std::string before = data().snapshot();
  data().exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON labels BEGIN SELECT RAISE(ABORT, 'full'); END");
  Answer a = call("set_verdict",
                  {{"fileHash", kVideoA}, {"batch", "b"}, {"ordinal", 1}, {"verdict", "yes"}});
  EXPECT_EQ(a.error, "full");
  EXPECT_EQ(data().snapshot(), before);
}

TEST_F(Verdicts, AnAdjustedSpanStaysInTheProposalsOwnVideo) {
  std::string reel = data().add_reel("Trip", {{kVideoA, 60'000}, {kVideoB, 40'000}});
  add_proposal(kVideoB, "b", 1, 5'000, 9'000);
  auto set = [&](double start, double end) {
    ok("set_verdict", {{"fileHash", reel},
                       {"batch", "b"},
                       {"ordinal", 1},
                       {"verdict", "yes"},
                       {"startS", start},
                       {"endS", end}});
  };
  set(64, 70);
  // Reel times go back to the video's own clock: 64 s and 70 s less the first video's 60 s are
  // 4000 and 10000 ms.
  EXPECT_EQ(labels(), "b 4000-10000 proposal b#1 positive;");
  // Setting 64-70 before each case leaves a label of 4000-10000, so finding 5000-9000 afterwards
  // proves the second call rewrote it. In the last case both ends round to 4000 ms, an empty span.
  for (auto [start, end] : std::vector<std::pair<double, double>>{
           {50, 58},      // in the first video
           {55, 70},      // starts in the first video
           {120, 130},    // past the reel's end: nothing of the second video
           {64, 64.0004}  // rounds to nothing
       }) {
    set(64, 70);
    set(start, end);  // the proposal's own span stands
    EXPECT_EQ(labels(), "b 5000-9000 proposal b#1 positive;") << start << "-" << end;
  }
}

// The videos' files are looked at with the database let go of: a write made meanwhile goes
// through at once, however slowly a disk answers.
TEST_F(Verdicts, PendingProposalsLookAtTheDiskWithTheDatabaseLetGoOf) {
  add_proposal(kVideoA, "b", 1, 1000, 1500);
  bool written = false;
  // The callback runs inside the call, at the point where the disk is about to be looked at, and
  // writes over a second connection. That write would fail if the call still kept writers out.
  auto list = sets::pending_proposals([&] {
    sql::Database other(data().path().string(), SQLITE_OPEN_READWRITE, 200);
    EXPECT_NO_THROW(other.exec("UPDATE proposals SET score = 1"));
    written = true;
  });
  EXPECT_EQ(list.size(), 1u);
  // Without this flag the test would also pass if the callback never ran.
  EXPECT_TRUE(written);
}

// Rows go in alternating and with the second video first, so the grouping must come from the
// command: ten of a, ten of b, then the two left of each.
TEST_F(Verdicts, PendingProposalsTakeTurnsOfTen) {
  for (int i = 0; i < 12; ++i) {
    add_proposal(kVideoB, "b", i, i * 1000, i * 1000 + 500);
    add_proposal(kVideoA, "b", i, i * 1000, i * 1000 + 500);
  }
  Json one_video = ok("pending_proposals");
  ASSERT_EQ(one_video.size(), 24u);
  std::string order;
  for (const auto& p : one_video) order += p["file_hash"].get<std::string>().substr(0, 1);
  EXPECT_EQ(order, "aaaaaaaaaabbbbbbbbbbaabb");
  EXPECT_EQ(one_video[0]["name"], std::string(kVideoA) + ".mp4");
  EXPECT_EQ(one_video[10]["ordinal"], 0);

  // A video whose preview is ready goes first, ahead of the hash order.
  fs::create_directories(media_dir(kVideoB));
  // The content is no real video, yet the file's presence is enough to count as ready.
  std::ofstream(media_dir(kVideoB) / "proxy.mp4") << "proxy";
  Json ready_first = ok("pending_proposals");
  order.clear();
  for (const auto& p : ready_first) order += p["file_hash"].get<std::string>().substr(0, 1);
  EXPECT_EQ(order, "bbbbbbbbbbaaaaaaaaaabbaa");
  EXPECT_EQ(ready_first[0]["ready"], true);
  EXPECT_EQ(ready_first[10]["ready"], false);
}

TEST_F(Verdicts, AgreementOrdersBands) {
  EXPECT_EQ(to_compact(ok("agreement")), R"({"bands":[],"judged":0,"kept":0})");
  add_proposal(kVideoA, "b", 1, 0, 1, {{"band", "low"}});
  add_proposal(kVideoA, "b", 2, 0, 1, {{"band", "high"}});
  add_proposal(kVideoA, "b", 3, 0, 1);
  add_proposal(kVideoA, "b", 4, 0, 1, {{"band", "mid"}});
  add_proposal(kVideoA, "b", 5, 0, 1, {{"band", "mid"}});
  // Ordinals 2 and 4 become "yes", and 1, 3 and 5 "no". So high keeps 1 of 1, mid 1 of 2 and low 0
  // of 1, and the proposal without a band is counted as "unbanded", which comes last.
  data().exec("UPDATE proposals SET verdict = CASE WHEN ordinal % 2 = 0 THEN 'yes' ELSE 'no' END");
  EXPECT_EQ(to_compact(ok("agreement")),
            R"({"bands":[{"band":"high","judged":1,"kept":1},{"band":"mid","judged":2,"kept":1},)"
            R"({"band":"low","judged":1,"kept":0},{"band":"unbanded","judged":1,"kept":0}],)"
            R"("judged":5,"kept":2})");
}

}  // namespace
}  // namespace tovu::testing
