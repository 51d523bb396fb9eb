// The source range fence: one row of source_ranges per video, replaced whole on each change.
#include <gtest/gtest.h>

#include "cuts_fixture.hpp"

namespace tovu::testing {
namespace {

class SourceRange : public CutCommands {
 protected:
  // "start-end" of the video's fence, "null" for a missing bound, "none" without a row.
  std::string fence(const std::string& hash = kVideoA) {
    auto st = data().db().prepare(
        "SELECT start_ms, end_ms, created_at FROM source_ranges WHERE file_hash = ?1");
    st.bind(1, hash);
    if (!st.step()) return "none";
    auto bound = [&](int col) {
      return st.is_null(col) ? std::string("null") : std::to_string(st.int64(col));
    };
    EXPECT_FALSE(st.text(2).empty());
    return bound(0) + "-" + bound(1);
  }
  Json fenced(Json start, Json end, const std::string& hash = kVideoA) {
    Json args = {{"fileHash", hash}};
    if (!start.is_null()) args["startS"] = start;
    if (!end.is_null()) args["endS"] = end;
    return args;
  }
};

TEST_F(SourceRange, StoresRoundedBoundsAndReplacesTheFenceWhole) {
  data();
  struct Case {
    Json start, end;
    std::string stored;
  };
  for (const Case& c : std::vector<Case>{
           {10, 70, "10000-70000"},
           {20, nullptr, "20000-null"},  // the end is cleared, not kept
           {-5, 30, "0-30000"},
           {nullptr, 45, "null-45000"},
           {1.0625, 2.0004, "1063-2000"},  // halves away from zero
           {1e300, nullptr, "9223372036854775807-null"},
       }) {
    EXPECT_EQ(ok("set_source_range", fenced(c.start, c.end)), nullptr);
    EXPECT_EQ(fence(), c.stored) << to_compact(c.start) << " " << to_compact(c.end);
  }
  // A null bound counts as left out.
  ok("set_source_range", {{"fileHash", kVideoA}, {"startS", nullptr}, {"endS", 12}});
  EXPECT_EQ(fence(), "null-12000");
  // Another hash, a reel's included, has a fence of its own.
  ok("set_source_range", fenced(1, 2, kVideoB));
  EXPECT_EQ(fence(), "null-12000");
  EXPECT_EQ(fence(kVideoB), "1000-2000");
}

TEST_F(SourceRange, NeitherBoundRemovesTheFence) {
  data();
  ok("set_source_range", fenced(1, 2));
  EXPECT_EQ(ok("set_source_range", fenced(nullptr, nullptr)), nullptr);
  EXPECT_EQ(fence(), "none");
  EXPECT_EQ(ok("set_source_range", fenced(nullptr, nullptr)), nullptr);  // none to remove
}

TEST_F(SourceRange, RefusesAnEndNotAfterTheStartAndWritesNothing) {
  data();
  ok("set_source_range", fenced(1, 2));
  std::string before = data().snapshot();
  for (auto [start, end] :
       std::vector<std::pair<double, double>>{{30, 30}, {30.0004, 30.0001}, {40, 30}, {-2, -1}}) {
    EXPECT_EQ(error("set_source_range", fenced(start, end)),
              "The footage has to end after it starts.");
  }
  EXPECT_EQ(data().snapshot(), before);
}

TEST_F(SourceRange, WithoutADatabaseOrTheTableOrWhenTheWriteFails) {
  EXPECT_EQ(error("set_source_range", fenced(1, 2)),
            "The footage can be fenced once it has been opened and prepared. Open it from the "
            "library first.");
  make_db(2);  // before fences
  EXPECT_EQ(error("set_source_range", fenced(1, 2)),
            "Tovu's database is from before fences existed. Make one cut of any file and it will "
            "be brought up to date.");
  make_db();
  data().exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON source_ranges BEGIN SELECT RAISE(ABORT, 'full'); "
      "END");
  EXPECT_EQ(error("set_source_range", fenced(1, 2)), "full");
}

}  // namespace
}  // namespace tovu::testing
