// tovu.db at each schema level the app probes for, the upward migration, and the file
// schema.sql that fixture databases are made from.
#include "db.hpp"
#include "engine_test.hpp"

namespace tovu::standin::testing {
namespace {

// The app's probes, in the order of the levels that bring them.
struct Probe {
  // The lowest level at which the statement must compile; below it, compiling must fail.
  int level;
  const char* sql;
};
// Preparing a statement is enough to test a level, because SQLite refuses to compile one that
// names a missing table or column. No rows are needed. A new column or table belongs here under
// the level that adds it.
const Probe kProbes[] = {
    {1,
     "SELECT id, file_hash, source_file, created_at, duration_s, settings, cut_path, output_dir "
     "FROM runs LIMIT 0"},
    {1,
     "SELECT id, run_id, source_file, file_hash, start_ms, end_ms, cut_start_ms, cut_end_ms, "
     "shortlisted, auto_selected, user_kept, heuristic_score, llm_score, residual_motion, "
     "global_motion, speech_density, transcript, created_at FROM segments LIMIT 0"},
    {1,
     "SELECT id, run_id, segment_id, file_hash, frame_ms, output_path, category, chosen, "
     "user_kept FROM stills LIMIT 0"},
    {1,
     "SELECT id, file_hash, source_file, start_ms, end_ms, note, kind, created_at FROM labels "
     "LIMIT 0"},
    {1,
     "SELECT file_hash, source_file, batch, ordinal, start_ms, end_ms, score, band, verdict, "
     "created_at FROM proposals LIMIT 0"},
    {2, "SELECT user_added FROM segments LIMIT 0"},
    {2, "SELECT cut_signature FROM runs LIMIT 0"},
    {2, "SELECT user_added FROM stills LIMIT 0"},
    {3, "SELECT user_start_ms, user_end_ms FROM segments LIMIT 0"},
    {3, "SELECT user_rating, user_reasons FROM runs LIMIT 0"},
    {3,
     "SELECT file_hash, source_file, duration_s, first_opened_at, last_opened_at FROM opened "
     "LIMIT 0"},
    {3, "SELECT file_hash, name, duration_s, created_at FROM reels LIMIT 0"},
    {3,
     "SELECT reel_hash, position, file_hash, source_file, offset_ms, duration_ms FROM "
     "reel_members LIMIT 0"},
    {3, "SELECT file_hash, start_ms, end_ms, created_at FROM source_ranges LIMIT 0"},
    {4, "SELECT joins, rendered_joins, rendered_holds FROM runs LIMIT 0"},
    {4,
     "SELECT id, segment_id, run_id, file_hash, seeds, t0_ms, fps, track, framing, status, "
     "quality, detail, current FROM holds LIMIT 0"},
    {4,
     "SELECT id, file_hash, member_hash, t_ms, box, class, box_id, current, created_at FROM "
     "targets LIMIT 0"},
    {4,
     "SELECT id, target_id, member_hash, tracklet, box_id, t_ms, box, round, rank, score, "
     "verdict, created_at FROM target_matches LIMIT 0"},
    {4, "SELECT target_presence, target_facing FROM segments LIMIT 0"},
};

class Schema : public EngineTest {
 protected:
  // Opens a database in the work folder, creating the file if needed, with no tables until the
  // caller migrates it. Tests that need several databases at once give each its own name.
  sql::Database fresh(const std::string& name = "tovu.db") {
    fs::create_directories(work());
    return sql::Database((work() / name).string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  }
};

TEST_F(Schema, EachLevelHasExactlyItsTablesAndColumns) {
  for (int level = 1; level <= 4; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    sql::Database database = fresh("level" + std::to_string(level) + ".db");
    migrate(database, level);
    for (const auto& probe : kProbes) {
      // The equality checks both directions: at level 2 the level 1 and 2 probes must compile, and
      // user_start_ms from level 3 must not. A column that arrives too early fails just like one
      // that is missing.
      EXPECT_EQ(database.can_prepare(probe.sql), probe.level <= level) << probe.sql;
    }
    // The level is kept in SQLite's user_version, and must match the level asked for.
    auto version = database.prepare("PRAGMA user_version");
    ASSERT_TRUE(version.step());
    EXPECT_EQ(version.int64(0), level);
  }
}

TEST_F(Schema, MigratesUpwardKeepingRowsAndNeverDown) {
  sql::Database database = fresh();
  migrate(database, 1);
  database.exec(
      "INSERT INTO runs (file_hash, source_file, created_at, duration_s, settings) VALUES ('ab', "
      "'/v/a.mp4', '2026-01-01T00:00:00+00:00', 20, '{}')");
  // The run inserted above is the first row of a new table, so its id is 1 and the join below
  // finds it from run_id.
  database.exec(
      "INSERT INTO segments (run_id, source_file, file_hash, start_ms, end_ms, auto_selected) "
      "VALUES (1, '/v/a.mp4', 'ab', 0, 2000, 1)");
  migrate(database, 4);
  auto st = database.prepare(
      "SELECT r.file_hash, r.cut_signature, s.user_added, s.target_presence FROM runs r JOIN "
      "segments s ON s.run_id = r.id");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.text(0), "ab");
  // Columns added without a default leave old rows null, so a row from before the migration can be
  // told from one that was given a value.
  EXPECT_TRUE(st.is_null(1));
  EXPECT_EQ(st.int64(2), 0);  // NOT NULL DEFAULT 0 reaches old rows
  EXPECT_TRUE(st.is_null(3));
  migrate(database, 2);  // a frozen lower level leaves a newer database alone
  // The holds table arrives with level 4, so finding it shows that asking for level 2 took nothing
  // away.
  EXPECT_TRUE(database.can_prepare("SELECT id FROM holds LIMIT 0"));
}

TEST_F(Schema, SchemaFileMatchesTheNewestLevel) {
  sql::Database from_file = fresh("from_file.db");
  // The schema file is run on an empty database and compared with one built by migration; a change
  // to either one alone makes this test fail.
  from_file.exec(tovu::testing::read_file(TOVU_SCHEMA_FILE));
  sql::Database migrated = fresh("migrated.db");
  migrate(migrated, kNewestLevel);
  // Describes each table column as one text row with its name, type, null rule, default and key
  // position. Column order counts too, because rows are sorted by position. Indexes and unique
  // rules do not show up here.
  auto shape = [](const sql::Database& database) {
    std::vector<std::string> rows;
    auto st = database.prepare(
        "SELECT m.name, p.name, p.type, p.\"notnull\", p.dflt_value, p.pk FROM sqlite_master m, "
        "pragma_table_info(m.name) p WHERE m.type = 'table' ORDER BY m.name, p.cid");
    while (st.step()) {
      std::string row;
      for (int i = 0; i < 6; ++i) row += st.text(i) + "|";
      rows.push_back(row);
    }
    return rows;
  };
  EXPECT_EQ(shape(from_file), shape(migrated));
}

TEST_F(Schema, KeysTheAppReliesOn) {
  sql::Database database = fresh();
  migrate(database, 4);
  // The app's upserts need the UNIQUE file_hash of opened and source_ranges.
  for (int i = 0; i < 2; ++i) {
    // The first pass inserts and the second runs into the same hash and updates, leaving one row
    // with t2. SQLite rejects an ON CONFLICT target that has no matching unique rule, so losing
    // that rule makes the statement itself fail.
    database.exec(
        "INSERT INTO opened (file_hash, source_file, duration_s, first_opened_at, "
        "last_opened_at) VALUES ('ab', '/v/a.mp4', 1, 't1', 't1') ON CONFLICT(file_hash) DO "
        "UPDATE SET last_opened_at = 't2'");
    database.exec(
        "INSERT INTO source_ranges (file_hash, start_ms, end_ms, created_at) VALUES ('ab', 1, 2, "
        "'t') ON CONFLICT(file_hash) DO UPDATE SET start_ms = 5");
  }
  auto opened = database.prepare("SELECT COUNT(*), MAX(last_opened_at) FROM opened");
  ASSERT_TRUE(opened.step());
  EXPECT_EQ(opened.int64(0), 1);
  EXPECT_EQ(opened.text(1), "t2");
  // Ids never come back after the top row is deleted.
  const std::string label =
      "INSERT INTO labels (file_hash, source_file, start_ms, end_ms, created_at) VALUES ('ab', "
      "'', 0, 1, 't')";
  database.exec(label);
  database.exec(label);
  // The two inserts got ids 1 and 2. With 2 deleted, a plain rowid would hand out 2 again, as the
  // highest id plus one; the next insert must get 3, so that an id kept elsewhere cannot come to
  // mean another label.
  database.exec("DELETE FROM labels WHERE id = 2");
  database.exec(label);
  auto top = database.prepare("SELECT MAX(id) FROM labels");
  ASSERT_TRUE(top.step());
  EXPECT_EQ(top.int64(0), 3);
  // Both rows have the same hash, batch and ordinal, so the second must be refused.
  EXPECT_THROW(database.exec("INSERT INTO proposals (file_hash, source_file, batch, ordinal, "
                             "start_ms, end_ms, created_at) VALUES ('ab', '', '1', 1, 0, 1, 't'), "
                             "('ab', '', '1', 1, 0, 1, 't')"),
               sql::Error);
}

TEST_F(Schema, InsertsNameOnlyColumnsTheLevelHas) {
  sql::Database database = fresh();
  migrate(database, 1);
  // At level 1 runs has neither cut_signature, from level 2, nor joins, from level 4. The insert
  // must leave those two out and still store the rest, so callers can pass the full set of values
  // whatever the level.
  int64_t id = insert_row(database, "runs",
                          {{"file_hash", std::string("ab")},
                           {"source_file", std::string("/v/a.mp4")},
                           {"created_at", std::string("t")},
                           {"duration_s", 2.0},
                           {"settings", std::string("{}")},
                           {"cut_signature", std::string("1,2")},
                           {"joins", std::string("fade")}});
  EXPECT_EQ(id, 1);
}

TEST_F(Schema, EveryJobBringsTheDatabaseUpToDateUnlessFrozen) {
  // With the variable set to 2, a job on a new database stops at that level, so the level 3 column
  // is still missing.
  env_.set("TOVU_STANDIN_SCHEMA", "2");
  ASSERT_EQ(run_engine({"share"}).status, 0);
  EXPECT_EQ(query("PRAGMA user_version"), "2");
  EXPECT_FALSE(db().can_prepare("SELECT user_start_ms FROM segments LIMIT 0"));
  env_.unset("TOVU_STANDIN_SCHEMA");
  // The same database, now at level 2, is taken to level 4 by the next job once the variable is
  // gone. The share command is enough to set this off, although the test gives it no video.
  ASSERT_EQ(run_engine({"share"}).status, 0);
  EXPECT_EQ(query("PRAGMA user_version"), "4");
  EXPECT_TRUE(db().can_prepare("SELECT id FROM target_matches LIMIT 0"));
}

}  // namespace
}  // namespace tovu::standin::testing
