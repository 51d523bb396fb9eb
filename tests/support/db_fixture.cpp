/*
 * Builds an engine database in a test's folder and fills it with rows. The add_ helpers lay the
 * caller's values over defaults with merged() and pass the result to insert, so a test names only
 * the columns it cares about. Moments, stills and holds look up their parent row to copy its file
 * hash, so the parent should be added first. The remaining methods read the file back, as single
 * values or as one text to compare.
 */
#include "support/db_fixture.hpp"

#include <sqlite3.h>

#include <cstdio>

namespace tovu::testing {
namespace {

namespace fs = std::filesystem;

// The defaults with the given values laid over them.
Row merged(Row defaults, const Row& values) {
  for (const auto& [name, value] : values) {
    bool replaced = false;
    for (auto& entry : defaults) {
      if (entry.first == name) {
        entry.second = value;
        replaced = true;
      }
    }
    // A column without a default is appended, while a known one was replaced in place, so defaults
    // and values never name the same column twice in the INSERT.
    if (!replaced) defaults.emplace_back(name, value);
  }
  return defaults;
}

std::string video_path(const std::string& hash) {
  return "/videos/" + hash + ".mp4";
}

}  // namespace

TestDb::TestDb(const fs::path& folder, int level) : path_(folder / "tovu.db"), level_(level) {
  // SQLite creates a missing file but not a missing folder, so db_ is opened here and not in the
  // initializer list.
  fs::create_directories(folder);
  db_ = sql::Database(path_.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  standin::migrate(db_, level);
}

tovu::EngineDb TestDb::open() const {
  // Without the CREATE flag a missing file is an error, not a new empty database.
  return tovu::EngineDb(sql::Database(path_.string(), SQLITE_OPEN_READWRITE));
}

int64_t TestDb::insert(const std::string& table, const Row& values) const {
  return standin::insert_row(db_, table, values);
}

int64_t TestDb::add_run(const Row& values) const {
  Row row = merged({{"file_hash", std::string(kVideoA)},
                    {"created_at", std::string("2026-01-05T07:08:09+00:00")},
                    {"duration_s", 600.0},
                    {"settings", std::string("{}")}},
                   values);
  // The video's path follows its hash unless one is given.
  bool has_source = false;
  std::string hash;
  for (const auto& [name, value] : row) {
    has_source = has_source || name == "source_file";
    if (name == "file_hash") hash = std::get<std::string>(value);
  }
  // Done after the merge so that it sees the caller's hash: a run given kVideoB gets the path of
  // kVideoB.
  if (!has_source) row.emplace_back("source_file", video_path(hash));
  return insert("runs", row);
}

int64_t TestDb::add_moment(int64_t run, int64_t start_ms, int64_t end_ms, const Row& values) const {
  // These values stand if no run has this id.
  std::string hash = kVideoA;
  std::string source = video_path(hash);
  auto st = db_.prepare("SELECT file_hash, source_file FROM runs WHERE id = ?1");
  st.bind(1, run);
  if (st.step()) hash = st.text(0), source = st.text(1);
  // A moment of another video (a reel's member) lies in that video's file.
  for (const auto& [name, value] : values) {
    // This changes just the default, so a source_file among the values still wins in merged().
    if (name == "file_hash") source = video_path(std::get<std::string>(value));
  }
  return insert("segments", merged({{"run_id", run},
                                    {"source_file", source},
                                    {"file_hash", hash},
                                    {"start_ms", start_ms},
                                    {"end_ms", end_ms},
                                    {"created_at", std::string("2026-01-05T07:08:09+00:00")}},
                                   values));
}

int64_t TestDb::add_still(int64_t run, const Row& values) const {
  auto hash = text("SELECT file_hash FROM runs WHERE id = " + std::to_string(run));
  return insert("stills", merged({{"run_id", run},
                                  {"file_hash", hash.value_or(kVideoA)},
                                  {"frame_ms", int64_t{0}},
                                  {"chosen", int64_t{1}}},
                                 values));
}

int64_t TestDb::add_hold(int64_t moment, const Row& values) const {
  auto st = db_.prepare("SELECT run_id, file_hash FROM segments WHERE id = ?1");
  st.bind(1, moment);
  // Steps once and keeps the answer, because the columns may be read only while a row is there.
  bool found = st.step();
  return insert("holds", merged({{"segment_id", moment},
                                 {"run_id", found ? st.int64(0) : int64_t{0}},
                                 {"file_hash", found ? st.text(1) : std::string(kVideoA)},
                                 {"seeds", std::string("[]")},
                                 {"fps", 30.0},
                                 {"status", std::string("ready")},
                                 {"quality", std::string("held")},
                                 {"current", int64_t{1}}},
                                values));
}

std::string TestDb::add_reel(const std::string& name,
                             const std::vector<std::pair<std::string, int64_t>>& members) const {
  // Two members kVideoA and kVideoB give "4ee1aaaabbbb". The same videos in the same order give
  // the same hash again, whatever the reel's name.
  std::string reel_hash = "4ee1";
  for (const auto& [hash, duration] : members) reel_hash += hash.substr(0, 4);
  int64_t offset = 0;
  for (size_t i = 0; i < members.size(); ++i) {
    const auto& [hash, duration] = members[i];
    insert("reel_members", {{"reel_hash", reel_hash},
                            {"position", static_cast<int64_t>(i)},
                            {"file_hash", hash},
                            {"source_file", video_path(hash)},
                            {"offset_ms", offset},
                            {"duration_ms", duration}});
    // Each member starts where the one before ended: 60000 and 90000 ms give offsets 0 and 60000.
    // The sum left after the loop, 150000, becomes the reel's duration of 150 s.
    offset += duration;
  }
  insert("reels", {{"file_hash", reel_hash},
                   {"name", name},
                   {"duration_s", static_cast<double>(offset) / 1000.0},
                   {"created_at", std::string("2026-01-05T07:08:09+00:00")}});
  return reel_hash;
}

std::optional<int64_t> TestDb::integer(const std::string& sql) const {
  auto st = db_.prepare(sql);
  if (!st.step()) return std::nullopt;
  return st.opt_int64(0);
}

std::optional<std::string> TestDb::text(const std::string& sql) const {
  auto st = db_.prepare(sql);
  if (!st.step()) return std::nullopt;
  return st.opt_text(0);
}

std::string TestDb::snapshot() const {
  std::string out;
  // sqlite_sequence holds the AUTOINCREMENT counters, which stay raised after a row is deleted, so
  // with it an edit and its undo would not compare equal.
  auto tables = db_.prepare(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name != 'sqlite_sequence' "
      "ORDER BY name");
  while (tables.step()) {
    std::string table = tables.text(0);
    out += "[" + table + "]\n";
    // Without an ORDER BY, SQLite promises no order of rows, and equal content could give
    // different texts.
    auto rows = db_.prepare("SELECT * FROM \"" + table + "\" ORDER BY rowid");
    while (rows.step()) {
      for (int col = 0; col < rows.column_count(); ++col) {
        out += col == 0 ? "" : " | ";
        out += rows.column_name(col) + "=";
        switch (rows.column_type(col)) {
          case SQLITE_NULL:
            out += "NULL";
            break;
          case SQLITE_INTEGER:
            out += std::to_string(rows.int64(col));
            break;
          case SQLITE_FLOAT: {
            char buffer[32];
            // 17 significant digits tell any two different doubles apart, and the longest such
            // text, 24 characters, fits the buffer.
            std::snprintf(buffer, sizeof buffer, "%.17g", rows.real(col));
            out += buffer;
            break;
          }
          default:
            // The quotes keep the text 'NULL' or '5' apart from a real NULL or the integer 5.
            out += "'" + rows.text(col) + "'";
        }
      }
      out += "\n";
    }
  }
  return out;
}

}  // namespace tovu::testing
