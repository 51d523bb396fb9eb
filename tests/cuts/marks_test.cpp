// Marks: hand-made spans of a video or reel, read together with the verdict labels.
#include <gtest/gtest.h>

#include "cuts/marks.hpp"
#include "cuts_fixture.hpp"
#include "settings/settings_file.hpp"

namespace tovu::testing {
namespace {

// The database appears on the first use of data(), which add_label and stored also go through, so
// a test that uses none of them runs without one.
class Marks : public CutCommands {
 protected:
  // Writes the row straight into the table, past add_mark, so a test can store negative labels
  // too. The default note is an empty string; a NULL note has to be passed as std::monostate.
  int64_t add_label(const std::string& hash, int64_t start_ms, int64_t end_ms,
                    const std::string& kind = "positive", SqlValue note = std::string()) {
    return data().insert("labels", {{"file_hash", hash},
                                    {"source_file", "/videos/" + hash + ".mp4"},
                                    {"start_ms", start_ms},
                                    {"end_ms", end_ms},
                                    {"note", note},
                                    {"kind", kind},
                                    {"created_at", "2026-01-01T00:00:00+00:00"}});
  }
  // "file_hash start-end" of every label, in id order.
  std::string stored() {
    std::string all;
    auto st = data().db().prepare("SELECT file_hash, start_ms, end_ms FROM labels ORDER BY id");
    while (st.step()) {
      // Only the first character of the hash is kept, enough to tell the videos here apart: "a
      // 10000-10400;".
      all += st.text(0).substr(0, 1) + " " + std::to_string(st.int64(1)) + "-" +
             std::to_string(st.int64(2)) + ";";
    }
    return all;
  }
  // start-end pairs of an answer of `marks`.
  static std::string spans(const Json& list) {
    std::string all;
    for (const auto& m : list) {
      all += to_compact(m["start_s"]) + "-" + to_compact(m["end_s"]) + ";";
    }
    return all;
  }
};

TEST_F(Marks, ListsPositiveLabelsInReelTimeOrderAboveTheWatermark) {
  // The first video fills reel seconds 0 to 90 and the second follows, so the label at 10-20 s of
  // kVideoB reads 100-110. The labels go in out of time order, so the expected order cannot come
  // from their ids.
  std::string reel = data().add_reel("Trip", {{kVideoA, 90'000}, {kVideoB, 90'000}});
  add_label(kVideoB, 10'000, 20'000);
  add_label(kVideoA, 50'000, 60'000, "positive", std::monostate{});
  add_label(kVideoA, 10'000, 20'000);
  add_label(kVideoA, 30'000, 40'000, "negative", std::string("no"));
  add_label(kVideoC, 1'000, 2'000);  // not a member
  // Raw SQL because add_label always fills in a kind.
  data().exec(
      "INSERT INTO labels (file_hash, source_file, start_ms, end_ms, created_at) "
      "VALUES ('" +
      std::string(kVideoA) + "', 'x', 70000, 71000, 't')");

  Json listed = ok("marks", {{"fileHash", reel}});
  // A NULL kind reads as positive but is not listed: the statement asks for 'positive' only.
  EXPECT_EQ(spans(listed), "10.0-20.0;50.0-60.0;100.0-110.0;");
  // An empty note and a NULL one stay distinct: "" here, null in the next entry.
  EXPECT_EQ(to_compact(listed[0]), R"({"start_s":10.0,"end_s":20.0,"kind":"positive","note":""})");
  EXPECT_TRUE(listed[1]["note"].is_null());

  // The timeline's reading takes verdict labels of both kinds.
  auto all =
      cuts::load_marks(data().db(), load_reel_members(data().open(), reel).members, false, 0);
  // Three positive labels, the negative one and the one without a kind. In reel time the negative
  // one at 30 s comes second and the one at 70 s fourth, before the label of kVideoB.
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[1].kind, "negative");
  EXPECT_EQ(all[3].kind, "positive");  // the NULL kind

  // Labels of a deleted project stay hidden.
  Settings settings = load_settings();
  // With 2 here, the labels with ids 1 and 2 drop out of the reel's list: 100-110 and 50-60. The
  // third, at 10-20, remains.
  settings.forgotten[reel] = Forgotten{0, 2, "", false};
  save_settings(settings);
  EXPECT_EQ(spans(ok("marks", {{"fileHash", reel}})), "10.0-20.0;");
  EXPECT_EQ(spans(ok("marks", {{"fileHash", kVideoA}})),
            "10.0-20.0;50.0-60.0;");  // its own entry only
}

TEST_F(Marks, AddStoresOneMemberSpanInItsOwnTime) {
  // Reel seconds 0-60 belong to kVideoA and 60-100 to kVideoB. A span is stored for the member its
  // start falls in and cut at that member's end, so 55-70 keeps only 55-60. A start at exactly 60
  // is already second 0 of kVideoB, and one at 100, the reel's end, leaves no length.
  std::string reel = data().add_reel("Trip", {{kVideoA, 60'000}, {kVideoB, 40'000}});
  struct Case {
    std::string hash;
    double start, end;
    std::string error, stored;
  } cases[] = {
      {kVideoC, -3, 2, "", "c 0-2000;"},
      {kVideoC, 5, 5, "A mark needs a start before its end.", ""},
      {kVideoC, 7, 6, "A mark needs a start before its end.", ""},
      {reel, 55, 70, "", "a 55000-60000;"},
      {reel, 100, 105, "A mark needs a start before its end.", ""},
      {reel, 60, 70, "", "b 0-10000;"},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty table, so a refused one must leave stored() empty.
    data().exec("DELETE FROM labels");
    Json args = {
        {"fileHash", c.hash}, {"sourceFile", "/v/c.mp4"}, {"startS", c.start}, {"endS", c.end}};
    if (c.error.empty()) {
      EXPECT_TRUE(ok("add_mark", args).is_null());
    } else {
      EXPECT_EQ(error("add_mark", args), c.error);
    }
    EXPECT_EQ(stored(), c.stored) << c.start << "-" << c.end;
  }
  // The last case left one row, which names the member's own file and not the sourceFile passed
  // in.
  auto source = data().text("SELECT source_file FROM labels");
  EXPECT_EQ(source.value_or(""), "/videos/" + std::string(kVideoB) + ".mp4");
  cuts::add_mark(kVideoC, "/v/c.mp4", 1, 2);
  // In SQL, joining with NULL gives NULL, so this also shows that the note is stored as an empty
  // string.
  EXPECT_EQ(data().text("SELECT source_file || kind || note FROM labels WHERE file_hash = '" +
                        std::string(kVideoC) + "'"),
            "/v/c.mp4positive");
}

TEST_F(Marks, MoveChecksLengthMemberAndExactBounds) {
  std::string reel = data().add_reel("Trip", {{kVideoA, 60'000}, {kVideoB, 40'000}});
  add_label(kVideoA, 10'000, 20'000, "negative", std::string("no"));
  auto move = [&](double os, double oe, double s, double e) {
    return call(
        "move_mark",
        {{"fileHash", reel}, {"oldStartS", os}, {"oldEndS", oe}, {"startS", s}, {"endS", e}});
  };
  // 300 ms is refused and 400 ms below is accepted. Refused moves change nothing, which is why
  // 10-20 is still found by the later calls.
  EXPECT_EQ(move(10, 20, 10, 10.3).error, "That would leave the mark too short to be a moment.");
  // 65 s lies in kVideoB, while the mark is in kVideoA.
  EXPECT_EQ(move(10, 20, 65, 70).error, "A mark cannot be moved into a different video.");
  EXPECT_TRUE(move(10, 20, 10, 10.4).ok);
  EXPECT_EQ(stored(), "a 10000-10400;");  // a verdict label moves too
  // The mark now ends at 10.4 s, so the old bounds 10-20 match no row.
  EXPECT_EQ(move(10, 20, 11, 12).error, "That mark is no longer there.");
}

TEST_F(Marks, RemoveDeletesEveryExactMatch) {
  add_label(kVideoA, 10'000, 20'000);
  add_label(kVideoA, 10'000, 20'000, "negative");
  add_label(kVideoA, 10'000, 21'000);
  // Sharing only the start is not a match, and finding nothing answers 0 instead of an error.
  EXPECT_EQ(ok("remove_mark", {{"fileHash", kVideoA}, {"startS", 10}, {"endS", 19}}), 0);
  EXPECT_EQ(ok("remove_mark", {{"fileHash", kVideoA}, {"startS", 10}, {"endS", 20}}), 2);
  EXPECT_EQ(stored(), "a 10000-21000;");
}

// Nothing here may call data() or add_label, since either would create the database.
TEST_F(Marks, WithoutADatabase) {
  EXPECT_EQ(ok("marks", {{"fileHash", kVideoA}}), Json::array());
  EXPECT_EQ(ok("remove_mark", {{"fileHash", kVideoA}, {"startS", 1}, {"endS", 2}}), 0);
  EXPECT_EQ(
      error("add_mark", {{"fileHash", kVideoA}, {"sourceFile", "x"}, {"startS", 1}, {"endS", 2}}),
      "Marks are saved once the first cut is made. Make a cut first, then mark away.");
  // Checked before the span's length.
  EXPECT_EQ(
      error("move_mark",
            {{"fileHash", kVideoA}, {"oldStartS", 1}, {"oldEndS", 2}, {"startS", 1}, {"endS", 1}}),
      "Make a highlight first — Tovu has nothing saved for this file yet.");
}

TEST_F(Marks, ADatabaseFailureIsReportedInItsOwnWords) {
  data().exec("DROP TABLE labels");
  EXPECT_NE(error("marks", {{"fileHash", kVideoA}}).find("no such table: labels"),
            std::string::npos);
}

// Unlike seconds_to_ms, which turns -3 into 0, this conversion keeps negative times. Values beyond
// int64_t stop at its limits, because casting such a double directly is undefined in C++.
TEST(MarkSeconds, SignedConversionRoundsAndSaturates) {
  EXPECT_EQ(cuts::signed_seconds_to_ms(-1.25), -1250);
  EXPECT_EQ(cuts::signed_seconds_to_ms(-0.0004), 0);
  EXPECT_EQ(cuts::signed_seconds_to_ms(1e300), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(cuts::signed_seconds_to_ms(-1e300), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(cuts::signed_seconds_to_ms(std::nan("")), 0);
}

}  // namespace
}  // namespace tovu::testing
