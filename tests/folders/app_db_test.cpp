#include "folders/app_db.hpp"

#include <gtest/gtest.h>

#include "lib/timestamp.hpp"
#include "support/db_fixture.hpp"
#include "support/temp_env.hpp"

namespace tovu {
namespace {

using testing::TempEnvTest;

TEST(AppDb, TimeStampText) {
  // 2026-01-05T07:08:09 UTC
  EXPECT_EQ(utc_text_from_unix(1767596889), "2026-01-05T07:08:09+00:00");
  EXPECT_EQ(utc_text_from_unix(-5), "1970-01-01T00:00:00+00:00");
  EXPECT_EQ(utc_text_from_unix(951782400), "2000-02-29T00:00:00+00:00");
  EXPECT_EQ(now_utc_text().size(), 25u);
}

class AppDbFile : public TempEnvTest {};

TEST_F(AppDbFile, MissingDatabaseIsNothingMadeAndIsNotCreated) {
  EXPECT_TRUE(std::holds_alternative<NoDatabase>(open_app_db()));
  EXPECT_FALSE(std::filesystem::exists(work() / "tovu.db"));
}

TEST_F(AppDbFile, UnopenableDatabaseGivesItsSentence) {
  std::filesystem::create_directories(work() / "tovu.db");
  auto db = open_app_db();
  ASSERT_TRUE(std::holds_alternative<std::string>(db));
  EXPECT_EQ(std::get<std::string>(db).rfind("cannot open " + (work() / "tovu.db").string() + ": ", 0), 0u);
}

// What each level of the engine's own schema answers, through the connection open_app_db gives.
TEST_F(AppDbFile, EachSchemaLevelAnswersWhatItHas) {
  struct Level {
    int level;
    bool edits, trims, ratings, reels, holds, targets, presence;
  };
  for (const Level& l : {Level{1, false, false, false, false, false, false, false},
                         Level{2, true, false, false, false, false, false, false},
                         Level{3, true, true, true, true, false, false, false},
                         Level{4, true, true, true, true, true, true, true}}) {
    SCOPED_TRACE(l.level);
    std::filesystem::remove_all(work());
    { testing::TestDb made(work(), l.level); }
    AppDb opened = open_app_db();
    ASSERT_TRUE(std::holds_alternative<EngineDb>(opened));
    const EngineDb& db = std::get<EngineDb>(opened);
    EXPECT_TRUE(db.has_table("runs"));
    EXPECT_EQ(db.has_cut_edits(), l.edits);
    EXPECT_EQ(db.has_stills_user_added(), l.edits);
    EXPECT_EQ(db.has_user_trims(), l.trims);
    EXPECT_EQ(db.has_run_ratings(), l.ratings);
    EXPECT_EQ(db.has_reels(), l.reels);
    EXPECT_EQ(db.has_table("opened"), l.reels);
    EXPECT_EQ(db.has_table("source_ranges"), l.reels);
    EXPECT_EQ(db.has_holds(), l.holds);
    EXPECT_EQ(db.has_targets(), l.targets);
    EXPECT_EQ(db.has_target_presence(), l.presence);
    EXPECT_EQ(db.has_target_facing(), l.presence);
  }
}

TEST_F(AppDbFile, PartialTablesAndOddNamesAreJudgedByEveryColumn) {
  std::filesystem::create_directories(work());
  {
    sql::Database raw((work() / "tovu.db").string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // Half of the edit columns; reels without its members; names in another case.
    raw.exec(
        "CREATE TABLE Segments (id INTEGER, USER_ADDED INTEGER, user_start_ms INTEGER);"
        "CREATE TABLE runs (id INTEGER); CREATE TABLE reels (file_hash TEXT)");
  }
  AppDb opened = open_app_db();
  ASSERT_TRUE(std::holds_alternative<EngineDb>(opened));
  const EngineDb& db = std::get<EngineDb>(opened);
  EXPECT_TRUE(db.has_table("segments"));
  EXPECT_TRUE(db.schema().has_columns("SEGMENTS", {"user_added", "User_Start_Ms"}));
  EXPECT_FALSE(db.has_cut_edits());
  EXPECT_FALSE(db.has_user_trims());
  EXPECT_FALSE(db.has_reels());
  EXPECT_FALSE(db.has_table("opened"));
  EXPECT_FALSE(db.has_table("x' OR '1'='1"));
  EXPECT_FALSE(db.schema().has_columns("nothing", {}));
}

// Another writer holding the database past the wait makes it busy, not old: the open says so
// instead of answering as a database without the newer tables.
TEST_F(AppDbFile, ABusyDatabaseIsNoOlderOne) {
  testing::TestDb made(work());
  made.exec("BEGIN EXCLUSIVE");
  auto open_briefly = [&] {
    EngineDb opened(sql::Database((work() / "tovu.db").string(), SQLITE_OPEN_READWRITE, 100));
  };
  EXPECT_THROW(open_briefly(), DatabaseBusy);
  // Through open_app_db, after its own wait of a few seconds.
  AppDb busy = open_app_db();
  ASSERT_TRUE(std::holds_alternative<std::string>(busy));
  EXPECT_EQ(std::get<std::string>(busy), kDatabaseBusy);
  made.exec("ROLLBACK");
  EXPECT_TRUE(std::get<EngineDb>(open_app_db()).has_reels());
}

// The level belongs to the open: a change the engine makes meanwhile is seen by the next one.
TEST_F(AppDbFile, LevelIsTheOneReadAtOpening) {
  testing::TestDb made(work(), 2);
  AppDb before = open_app_db();
  made.exec(
      "ALTER TABLE segments ADD COLUMN user_start_ms INTEGER;"
      "ALTER TABLE segments ADD COLUMN user_end_ms INTEGER");
  EXPECT_FALSE(std::get<EngineDb>(before).has_user_trims());
  EXPECT_TRUE(std::get<EngineDb>(open_app_db()).has_user_trims());
}

}  // namespace
}  // namespace tovu
