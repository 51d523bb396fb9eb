#include "folders/app_db.hpp"

#include <sys/stat.h>

#include "folders/work_dir.hpp"

namespace tovu {

std::filesystem::path app_db_path() { return resolve_work_dir() / "tovu.db"; }

AppDb open_app_db() {
  auto path = app_db_path();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return NoDatabase{};
  try {
    return sql::Database(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                            SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  } catch (const sql::Error& e) {
    return "cannot open " + path.string() + ": " + e.what();
  }
}

bool table_exists(const sql::Database& db, const std::string& table) {
  try {
    auto st = db.prepare("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1");
    st.bind(1, table);
    return st.step() && st.int64(0) == 1;
  } catch (const sql::Error&) {
    return false;
  }
}

bool reel_tables_exist(const sql::Database& db) {
  try {
    auto st = db.prepare(
        "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN ('reels', "
        "'reel_members')");
    return st.step() && st.int64(0) == 2;
  } catch (const sql::Error&) {
    return false;
  }
}

bool schema_supports_cut_edits(const sql::Database& db) {
  return db.can_prepare("SELECT user_added FROM segments LIMIT 0") &&
         db.can_prepare("SELECT cut_signature FROM runs LIMIT 0");
}

bool has_holds_schema(const sql::Database& db) {
  return db.can_prepare("SELECT joins, rendered_joins, rendered_holds FROM runs LIMIT 0") &&
         db.can_prepare(
             "SELECT id, segment_id, run_id, file_hash, seeds, t0_ms, fps, track, framing, status, "
             "quality, detail, current FROM holds LIMIT 0");
}

}  // namespace tovu
