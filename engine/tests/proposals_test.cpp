// propose: batches of new moments that skip what was proposed or marked before.
#include "engine_test.hpp"
#include "lib/digest.hpp"

namespace tovu::standin::testing {
namespace {

// Runs propose against a fixture video and reads tovu.db after each step to see what was stored.
// The state between runs lives in that database, which the test edits directly: it adds a mark,
// spoils one batch value, then deletes the mark. The steps build on each other, so their order
// matters.
class Proposals : public EngineTest {};

TEST_F(Proposals, NewBatchesSkipEarlierProposalsAndMarks) {
  fs::path talk = fixture("talk.mp4");
  std::string hash = hash_video_file(talk);
  EngineRun first = run_engine({"propose", talk.string(), "--count", "3"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.last("done")["added"], 3);
  EXPECT_EQ(query("SELECT group_concat(batch || ':' || ordinal, ' ') FROM proposals"),
            "1:1 1:2 1:3");
  EXPECT_EQ(query("SELECT typeof(batch) FROM proposals LIMIT 1"), "text");
  EXPECT_EQ(query("SELECT start_ms FROM proposals WHERE ordinal = 1"), "6000");  // the loud part
  EXPECT_EQ(count("SELECT COUNT(*) FROM proposals WHERE verdict IS NOT NULL"), 0);
  // Counts rows whose band disagrees with their score: 0.66 and up is high, 0.4 up to 0.66 is mid,
  // the rest low. A score of 0.5 must therefore be stored as mid.
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM proposals WHERE band != CASE WHEN score >= 0.66 THEN 'high' "
            "WHEN score >= 0.4 THEN 'mid' ELSE 'low' END"),
      0);
  {
    sql::Database database((work() / "tovu.db").string(), SQLITE_OPEN_READWRITE);
    auto st = database.prepare(
        "INSERT INTO labels (file_hash, source_file, start_ms, end_ms, kind, created_at) VALUES "
        "(?1, '', 0, 20000, 'negative', 't')");
    st.bind(1, hash);
    st.run();
    // The next batch number has to come out right although one stored value is text that is no
    // number: with 1 and x in the table, the later run must use 2.
    database.exec("UPDATE proposals SET batch = 'x' WHERE ordinal = 3");  // not a numeric batch
  }
  // Every window lies inside the mark now: nothing new.
  EngineRun second = run_engine({"propose", talk.string(), "--count", "3"});
  EXPECT_EQ(second.last("done")["added"], 0);
  {
    sql::Database database((work() / "tovu.db").string(), SQLITE_OPEN_READWRITE);
    database.exec("DELETE FROM labels");
  }
  ASSERT_EQ(run_engine({"propose", talk.string(), "--count", "2"}).status, 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM proposals WHERE batch = '2'"), 2);
  // The condition on the ids takes each pair once and never a row with itself. Windows that only
  // touch, such as 0 to 2000 and 2000 to 4000, do not count as overlapping.
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM proposals a JOIN proposals b ON a.id < b.id AND a.start_ms < "
            "b.end_ms AND b.start_ms < a.end_ms"),
      0);
}

}  // namespace
}  // namespace tovu::standin::testing
