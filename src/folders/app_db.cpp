/*
 * Locates and opens the database, takes one snapshot of its tables and columns, and answers later
 * questions from that snapshot. open_app_db builds an EngineDb, whose constructor reads the
 * schema; the has_ methods then look only at the copy in memory, so a column added later is not
 * seen by a connection already open. The lookups by run and by still query the database itself and
 * catch nothing, while recorded_project_folders turns failures into a shorter or empty list.
 */
#include "folders/app_db.hpp"

#include <sys/stat.h>

#include <utility>

#include "folders/work_dir.hpp"
#include "lib/text.hpp"

namespace tovu {

std::filesystem::path app_db_path() { return resolve_work_dir() / "tovu.db"; }

AppDb open_app_db() {
  auto path = app_db_path();
  struct stat st {};
  // Must come before the open, because SQLITE_OPEN_CREATE would make an empty database where there
  // is none. Whatever makes stat fail counts as no database.
  if (::stat(path.c_str(), &st) != 0) return NoDatabase{};
  try {
    return EngineDb(sql::Database(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                                     SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX));
  } catch (const DatabaseBusy&) {
    // DatabaseBusy derives from sql::Error, so its handler has to stand first or the text below
    // would swallow it.
    return std::string(kDatabaseBusy);
  } catch (const sql::Error& e) {
    return "cannot open " + path.string() + ": " + e.what();
  }
}

std::vector<std::filesystem::path> recorded_project_folders() {
  std::vector<std::filesystem::path> folders;
  AppDb opened = open_app_db();
  auto* db = std::get_if<EngineDb>(&opened);
  if (!db || !db->has_table("runs")) return folders;
  try {
    auto st = db->prepare("SELECT DISTINCT output_dir FROM runs WHERE output_dir IS NOT NULL");
    while (st.step()) {
      std::filesystem::path folder(st.text(0));
      // A bare "/" is absolute but has no relative part. It is dropped, since every file on the
      // machine would lie within such a project folder.
      if (folder.is_absolute() && folder.has_relative_path()) folders.push_back(folder);
    }
  } catch (const sql::Error&) {
  }
  // When a step fails part way, the folders read until then are still returned.
  return folders;
}

std::optional<std::string> project_of_run(const sql::Database& db, int64_t run_id) {
  auto st = db.prepare("SELECT file_hash FROM runs WHERE id = ?1");
  st.bind(1, run_id);
  if (!st.step()) return std::nullopt;
  return st.opt_text(0);
}

std::optional<std::string> project_of_still(const sql::Database& db, int64_t still_id) {
  // The LEFT JOIN keeps a still whose run is gone or was never set; r.file_hash is then NULL and
  // the still's own hash is taken.
  auto st = db.prepare(
      "SELECT COALESCE(r.file_hash, s.file_hash) FROM stills s LEFT JOIN runs r ON r.id = s.run_id "
      "WHERE s.id = ?1");
  st.bind(1, still_id);
  if (!st.step()) return std::nullopt;
  return st.opt_text(0);
}

bool failed_busy(const sql::Database& db) {
  // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
  // 0xff is 5, SQLITE_BUSY. Ask before the connection is used again, as another call can replace
  // the code.
  const int code = sqlite3_extended_errcode(db.handle()) & 0xff;
  return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

EngineSchema EngineSchema::read(const sql::Database& db) {
  EngineSchema schema;
  try {
    auto st = db.prepare(
        "SELECT m.name, c.name FROM sqlite_master AS m LEFT JOIN pragma_table_info(m.name) AS c "
        "WHERE m.type = 'table'");
    while (st.step()) {
      // Lowercased here and in the lookups, because SQLite ignores ASCII case in table and column
      // names.
      auto& columns = schema.tables_[ascii_lower(st.text(0))];
      if (!st.is_null(1)) columns.insert(ascii_lower(st.text(1)));
    }
  } catch (const sql::Error&) {
    if (failed_busy(db)) throw DatabaseBusy();
    // A half-read schema is thrown away, so no table shows up with only some of its columns.
    return EngineSchema();
  }
  return schema;
}

bool EngineSchema::has_table(std::string_view table) const {
  return tables_.find(ascii_lower(table)) != tables_.end();
}

bool EngineSchema::has_columns(std::string_view table,
                               std::initializer_list<std::string_view> columns) const {
  auto it = tables_.find(ascii_lower(table));
  if (it == tables_.end()) return false;
  for (std::string_view column : columns) {
    if (it->second.find(ascii_lower(column)) == it->second.end()) return false;
  }
  return true;
}

// Members are initialised in the order they are declared, so db_ must stay declared before
// schema_, which reads through it.
EngineDb::EngineDb(sql::Database db) : db_(std::move(db)), schema_(EngineSchema::read(db_)) {}

bool EngineDb::has_reels() const {
  return has_table("reels") && has_table("reel_members");
}

bool EngineDb::has_cut_edits() const {
  return schema_.has_columns("segments", {"user_added"}) &&
         schema_.has_columns("runs", {"cut_signature"});
}

bool EngineDb::has_user_trims() const {
  return schema_.has_columns("segments", {"user_start_ms", "user_end_ms"});
}

bool EngineDb::has_stills_user_added() const {
  return schema_.has_columns("stills", {"user_added"});
}

bool EngineDb::has_run_ratings() const {
  return schema_.has_columns("runs", {"user_rating", "user_reasons"});
}

bool EngineDb::has_holds() const {
  return schema_.has_columns("runs", {"joins", "rendered_joins", "rendered_holds"}) &&
         schema_.has_columns(
             "holds", {"id", "segment_id", "run_id", "file_hash", "seeds", "t0_ms", "fps", "track",
                       "framing", "status", "quality", "detail", "current"});
}

bool EngineDb::has_targets() const {
  return schema_.has_columns("targets", {"id", "file_hash", "member_hash", "t_ms", "box", "class",
                                         "box_id", "current", "created_at"}) &&
         schema_.has_columns("target_matches",
                             {"id", "target_id", "member_hash", "tracklet", "box_id", "t_ms", "box",
                              "round", "rank", "score", "verdict", "created_at"});
}

bool EngineDb::has_target_presence() const {
  return schema_.has_columns("segments", {"target_presence"});
}

bool EngineDb::has_target_facing() const {
  return schema_.has_columns("segments", {"target_facing"});
}

}  // namespace tovu
