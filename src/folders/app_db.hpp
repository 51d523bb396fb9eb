#pragma once
// Access to the engine's database tovu.db in the work folder. The app never creates or
// migrates its schema: the engine does, and older engines made fewer tables and columns. The
// level a file is at is read once per open, into the connection (EngineDb), and queries ask
// it by name (`db.has_cut_edits()`) rather than probing the file themselves.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/sqlite.hpp"

namespace tovu {

std::filesystem::path app_db_path();

// Said when another writer keeps the database busy past the wait.
inline constexpr const char* kDatabaseBusy =
    "Tovu's database is busy with other work. Try again in a moment.";
struct DatabaseBusy : sql::Error {
  DatabaseBusy() : sql::Error(kDatabaseBusy) {}
};
// Whether the connection's last failure was another writer keeping the database busy past
// the wait (or a lock held by another connection of this process).
bool failed_busy(const sql::Database& db);

// The tables of an engine database and their columns, as read at one moment.
class EngineSchema {
 public:
  // Knows no table.
  EngineSchema() = default;
  // One query over every table's columns. A schema that cannot be read knows no table, as a
  // probe of it would have found nothing; one that another connection keeps busy past the
  // wait throws DatabaseBusy, for a busy database is no older one.
  static EngineSchema read(const sql::Database& db);

  bool has_table(std::string_view table) const;
  // The table exists and has every one of the columns.
  bool has_columns(std::string_view table, std::initializer_list<std::string_view> columns) const;

 private:
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> tables_;
};

// A connection to tovu.db with the level of its schema, read when it was opened. It passes
// wherever any database is taken (as a `const sql::Database&`), but is never cut down to one
// and passed on without its level. What the engine added over its versions, by name:
class EngineDb {
 public:
  explicit EngineDb(sql::Database db);

  operator const sql::Database&() const { return db_; }
  sql::Statement prepare(std::string_view sql) const { return db_.prepare(sql); }
  int64_t last_insert_rowid() const { return db_.last_insert_rowid(); }
  int changes() const { return db_.changes(); }

  const EngineSchema& schema() const { return schema_; }
  bool has_table(std::string_view table) const { return schema_.has_table(table); }

  // reels and reel_members.
  bool has_reels() const;
  // The user's own cut: segments.user_added and runs.cut_signature.
  bool has_cut_edits() const;
  // The user's trims: segments.user_start_ms and user_end_ms.
  bool has_user_trims() const;
  // stills.user_added.
  bool has_stills_user_added() const;
  // The user's verdict on a run: runs.user_rating and user_reasons.
  bool has_run_ratings() const;
  // Subject holds: the join and hold columns of runs and the whole holds table.
  bool has_holds() const;
  // People targets: the targets and target_matches tables as the people commands read them.
  bool has_targets() const;
  // segments.target_presence, and segments.target_facing.
  bool has_target_presence() const;
  bool has_target_facing() const;

 private:
  sql::Database db_;
  EngineSchema schema_;
};

struct NoDatabase {};
// An open connection; no database (nothing made yet); or "cannot open {path}: {error}", or
// kDatabaseBusy when another writer kept it busy past the wait.
using AppDb = std::variant<EngineDb, NoDatabase, std::string>;
AppDb open_app_db();

// The project folders the runs were made in (their output_dir), as stored: an older project
// stays where it was made when the user picks another output folder. None when the database
// cannot be read.
std::vector<std::filesystem::path> recorded_project_folders();

// The project (file hash) a run was made for; none without such a run.
std::optional<std::string> project_of_run(const sql::Database& db, int64_t run_id);
// The project a still was made for: its run's file hash (the still's own without a run); none
// without such a still.
std::optional<std::string> project_of_still(const sql::Database& db, int64_t still_id);

}  // namespace tovu
