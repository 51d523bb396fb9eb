#include "folders/app_db.hpp"

#include <gtest/gtest.h>

#include "lib/timestamp.hpp"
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

TEST_F(AppDbFile, SchemaProbes) {
  std::filesystem::create_directories(work());
  {
    sql::Database raw((work() / "tovu.db").string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    raw.exec("CREATE TABLE segments (id INTEGER, user_added INTEGER); CREATE TABLE runs (id INTEGER);"
             "CREATE TABLE reels (file_hash TEXT)");
  }
  auto opened = open_app_db();
  ASSERT_TRUE(std::holds_alternative<sql::Database>(opened));
  auto& db = std::get<sql::Database>(opened);
  EXPECT_TRUE(table_exists(db, "runs"));
  EXPECT_FALSE(table_exists(db, "opened"));
  EXPECT_FALSE(table_exists(db, "x' OR '1'='1"));
  EXPECT_FALSE(reel_tables_exist(db));
  EXPECT_FALSE(schema_supports_cut_edits(db));
  db.exec("CREATE TABLE reel_members (reel_hash TEXT); ALTER TABLE runs ADD COLUMN cut_signature TEXT");
  EXPECT_TRUE(reel_tables_exist(db));
  EXPECT_TRUE(schema_supports_cut_edits(db));
}

}  // namespace
}  // namespace tovu
