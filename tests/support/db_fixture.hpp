#pragma once
// Engine databases for tests: tovu.db made at a chosen schema level from the stand-in
// engine's own schema (engine/schema.sql, compiled into the engine), so a test database has
// exactly the tables and columns the engine makes at that level, and small helpers that add
// the rows tests need. Rows name only the columns their table has at the level, so one test
// body can fill a database of every level.
//
//   TestDb data(work());                           // work()/tovu.db at the newest level
//   int64_t run = data.add_run();                  // a run of kVideoA
//   int64_t kept = data.add_moment(run, 10'000, 14'000, {{"auto_selected", 1}});
//   std::string reel = data.add_reel("Trip", {{kVideoA, 60'000}, {kVideoB, 90'000}});
//   std::string before = data.snapshot();          // compare after an edit and its undo
//   library::cuts_made(data.open(), ...);          // a query, on the file as the app opens it
//
// Levels: 1 the oldest tables; 2 adds the edit columns (segments.user_added,
// runs.cut_signature, stills.user_added); 3 the trims, ratings, reels, opened and source
// ranges; 4 (the newest) joins, holds, people targets and subject scores.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db.hpp"  // the stand-in engine's schema and row helpers
#include "folders/app_db.hpp"
#include "lib/sqlite.hpp"

namespace tovu::testing {

using standin::Row;
using standin::SqlValue;

inline constexpr int kNewestSchemaLevel = standin::kNewestLevel;

// File hashes of three videos.
inline constexpr const char* kVideoA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
inline constexpr const char* kVideoB = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
inline constexpr const char* kVideoC = "cccccccccccccccccccccccccccccccc";

class TestDb {
 public:
  // Creates `folder` and tovu.db in it at `level` (1 to the newest).
  explicit TestDb(const std::filesystem::path& folder, int level = kNewestSchemaLevel);

  const sql::Database& db() const { return db_; }
  // A second connection to the file with its schema read now, as the app's queries take it:
  // open again after changing the schema.
  tovu::EngineDb open() const;
  int level() const { return level_; }
  std::filesystem::path path() const { return path_; }
  void exec(const std::string& sql) const { db_.exec(sql); }

  // A row of any table with exactly these values; gives its id.
  int64_t insert(const std::string& table, const Row& values) const;

  // Rows with sensible defaults; `values` add to or replace them. Each gives the new id.
  // A run of kVideoA at /videos/<hash>.mp4, 600 s long, settings "{}".
  int64_t add_run(const Row& values = {}) const;
  // A moment of the run's video (file hash and source file taken from the run), not chosen.
  int64_t add_moment(int64_t run, int64_t start_ms, int64_t end_ms, const Row& values = {}) const;
  // A still of the run's video at frame 0, without a file.
  int64_t add_still(int64_t run, const Row& values = {}) const;
  // A ready, current hold of the moment (level 4).
  int64_t add_hold(int64_t moment, const Row& values = {}) const;
  // A reel of videos laid end to end, each {file hash, duration ms} at /videos/<hash>.mp4;
  // gives the reel's hash (level 3 and later).
  std::string add_reel(const std::string& name,
                       const std::vector<std::pair<std::string, int64_t>>& members) const;

  // The first column of the first row, or nothing for no row or NULL.
  std::optional<int64_t> integer(const std::string& sql) const;
  std::optional<std::string> text(const std::string& sql) const;

  // Every row of every table (sqlite_sequence aside), in rowid order, as one text: two equal
  // snapshots mean equal content.
  std::string snapshot() const;

 private:
  std::filesystem::path path_;
  int level_;
  sql::Database db_;
};

}  // namespace tovu::testing
