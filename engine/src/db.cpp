/*
 * Opens tovu.db, brings it up to a schema level and writes rows that fit whatever columns it then
 * has. The schema text is the single source: it is parsed into tables and columns with levels, and
 * migration compares these with what the database reports, creating or extending but never
 * dropping. The busy handler is installed before migration, since that already needs the write
 * lock. Row writers look up the table's real columns on each call and silently drop values for
 * columns it lacks, so they rely on migration having run first.
 */
#include "db.hpp"

#include <map>
#include <set>
#include <sstream>

#include "files.hpp"
#include "knobs.hpp"
#include "media.hpp"
#include "lib/text.hpp"
#include "output.hpp"
#include "proc.hpp"

namespace tovu::standin {
namespace {

// How long a write waits for another holder of the database, in steps of kBusyStepMs.
constexpr int kBusyWaitMs = 5000;
constexpr int kBusyStepMs = 10;

// Waits for the database while no stop is waiting: a record is written with stops held off, and
// a stop that lands meanwhile ends the wait at once, so that the job ends by it (its files taken
// away, no row written) well within the grace the app gives a stopped job before it kills it,
// which would leave the files in place and no row naming them.
int wait_unless_stopped(void*, int waited) {
  // SQLite passes how often it has already called for this lock, so 500 earlier sleeps of 10 ms
  // reach the 5000 ms limit. Returning 0 makes the waiting statement fail as busy.
  if (StopsHeld::stop_waiting() || waited * kBusyStepMs >= kBusyWaitMs) return 0;
  sqlite3_sleep(kBusyStepMs);
  return 1;
}

// Reads the level out of a trailing comment: "-- since 3" gives 3. No mark, or one without a
// positive number, gives 1, the level every database has.
int since_of(const std::string& comment) {
  auto pos = comment.find("since ");
  if (pos == std::string::npos) return 1;
  int level = std::atoi(comment.c_str() + pos + 6);
  return level >= 1 ? level : 1;
}

std::string create_statement(const SchemaTable& table, int level) {
  std::string sql = "CREATE TABLE IF NOT EXISTS " + table.name + " (\n";
  bool first = true;
  for (const auto& column : table.columns) {
    if (column.since > level) continue;
    sql += (first ? "  " : ",\n  ") + column.definition;
    first = false;
  }
  // Constraints carry no level and are all written, so one may name only columns present at every
  // level its table exists at. The leading comma also needs at least one column before it.
  for (const auto& constraint : table.constraints) sql += ",\n  " + constraint;
  return sql + ")";
}

std::set<std::string> column_names(const sql::Database& db, const std::string& table) {
  std::set<std::string> names;
  auto st = db.prepare("SELECT name FROM pragma_table_info(?1)");
  st.bind(1, table);
  while (st.step()) names.insert(st.text(0));
  return names;
}

}  // namespace

// Works line by line, not as an SQL parser: each column, constraint and index must sit on a line
// of its own, and text outside a table that is no index is skipped.
std::vector<SchemaTable> parse_schema(const std::string& text) {
  std::vector<SchemaTable> tables;
  std::istringstream lines(text);
  std::string raw;
  SchemaTable* open = nullptr;
  while (std::getline(lines, raw)) {
    std::string comment;
    // The first "--" ends the code wherever it stands, so no column definition may contain one.
    auto dash = raw.find("--");
    std::string code = raw;
    if (dash != std::string::npos) {
      comment = raw.substr(dash);
      code = raw.substr(0, dash);
    }
    std::string line = trim(code);
    const std::string create = "CREATE TABLE IF NOT EXISTS ";
    const std::string index = "CREATE INDEX IF NOT EXISTS ";
    if (line.rfind(create, 0) == 0) {
      std::string rest = line.substr(create.size());
      SchemaTable table;
      table.name = rest.substr(0, rest.find_first_of(" ("));
      table.since = since_of(comment);
      tables.push_back(table);
      // Points into the vector, which may move when it grows; it stays valid because each new
      // table sets it again.
      open = &tables.back();
    } else if (line.rfind(index, 0) == 0) {
      auto on = line.find(" ON ");
      auto paren = line.find('(', on);
      // The name is taken right up to the parenthesis, so " ON t(a)" gives "t". The table must
      // have been parsed before its index.
      std::string table = line.substr(on + 4, paren - on - 4);
      for (auto& t : tables) {
        if (t.name == table) t.indexes.push_back(line.substr(0, line.find(';')));
      }
    } else if (open && line.rfind(")", 0) == 0) {
      open = nullptr;
    } else if (open && !line.empty()) {
      if (line.back() == ',') line.pop_back();
      line = trim(line);
      if (line.rfind("UNIQUE", 0) == 0 || line.rfind("PRIMARY KEY", 0) == 0) {
        open->constraints.push_back(line);
      } else {
        // For example, "note TEXT, -- since 3" becomes name "note", definition "note TEXT", level
        // 3.
        open->columns.push_back(
            SchemaColumn{line.substr(0, line.find(' ')), line, since_of(comment)});
      }
    }
  }
  return tables;
}

int target_schema_level() {
  int frozen = knobs().schema_level;
  return frozen ? frozen : kNewestLevel;
}

void migrate(const sql::Database& db, int level) {
  static const std::vector<SchemaTable> tables = parse_schema(kSchemaSql);
  // Taking the write lock before looking keeps two jobs starting together from both finding the
  // same column missing and both adding it.
  sql::Transaction tx(db, true);
  for (const auto& table : tables) {
    if (table.since > level) continue;
    if (!has_table(db, table.name)) {
      db.exec(create_statement(table, level));
    } else {
      auto existing = column_names(db, table.name);
      for (const auto& column : table.columns) {
        if (column.since > level || existing.count(column.name)) continue;
        // SQLite adds no PRIMARY KEY or UNIQUE column this way, and NOT NULL needs a default, so
        // columns of later levels must keep to that.
        db.exec("ALTER TABLE " + table.name + " ADD COLUMN " + column.definition);
      }
    }
    // Run after the columns, which an index may name.
    for (const auto& index : table.indexes) db.exec(index);
  }
  auto version = db.prepare("PRAGMA user_version");
  int64_t current = version.step() ? version.int64(0) : 0;
  // Only ever raised: a database at 4 opened by a job frozen at 2 keeps 4.
  if (current < level) db.exec("PRAGMA user_version = " + std::to_string(level));
  tx.commit();
}

sql::Database open_engine_db() {
  fs::path dir = work_dir();
  std::error_code ec;
  // The error is not checked here; without the folder, the open below fails and is reported there.
  fs::create_directories(dir, ec);
  fs::path path = dir / "tovu.db";
  try {
    sql::Database db(path.string(),
                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    sqlite3_busy_handler(db.handle(), wait_unless_stopped, nullptr);
    migrate(db, target_schema_level());
    return db;
  } catch (const sql::Error& e) {
    // A drive that takes no more is no other copy of Tovu to close: the drive is named.
    if (auto refused = work_folder_trouble_text(kWorkFilesNotSaved))
      throw JobError{kExitDatabase, *refused};
    throw JobError{kExitDatabase, "Tovu's database can't be used (" + std::string(e.what()) +
                                      "). Close other copies of Tovu and try again."};
  }
}

bool has_table(const sql::Database& db, const std::string& table) {
  auto st = db.prepare("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1");
  st.bind(1, table);
  return st.step() && st.int64(0) == 1;
}

bool has_column(const sql::Database& db, const std::string& table, const std::string& column) {
  return column_names(db, table).count(column) > 0;
}

void bind_value(sql::Statement& st, int index, const SqlValue& value) {
  if (std::holds_alternative<int64_t>(value)) {
    st.bind(index, std::get<int64_t>(value));
  } else if (std::holds_alternative<double>(value)) {
    st.bind(index, std::get<double>(value));
  } else if (std::holds_alternative<std::string>(value)) {
    st.bind(index, std::get<std::string>(value));
  } else {
    st.bind_null(index);
  }
}

// Verb, table and column names go into the SQL as text, so they must come from code; only values
// are bound. At least one column of the row must exist in the table. If the verb lets SQLite skip
// the insert, the id returned is that of an earlier one.
int64_t insert_row(const sql::Database& db, const std::string& table, const Row& row,
                   const std::string& verb) {
  auto existing = column_names(db, table);
  std::string names, marks;
  std::vector<const SqlValue*> values;
  for (const auto& [name, value] : row) {
    if (!existing.count(name)) continue;
    // Commas and numbers follow the columns kept, not those given: a, b, c without b in the table
    // gives "(a, c) VALUES (?1, ?2)".
    if (!values.empty()) names += ", ", marks += ", ";
    values.push_back(&value);
    names += name;
    marks += "?" + std::to_string(values.size());
  }
  auto st = db.prepare(verb + " INTO " + table + " (" + names + ") VALUES (" + marks + ")");
  for (size_t i = 0; i < values.size(); ++i) bind_value(st, static_cast<int>(i + 1), *values[i]);
  st.run();
  return db.last_insert_rowid();
}

void update_row(const sql::Database& db, const std::string& table, int64_t id, const Row& row) {
  auto existing = column_names(db, table);
  std::string sets;
  std::vector<const SqlValue*> values;
  for (const auto& [name, value] : row) {
    if (!existing.count(name)) continue;
    if (!values.empty()) sets += ", ";
    values.push_back(&value);
    sets += name + " = ?" + std::to_string(values.size());
  }
  // With no column left to set, the statement would be malformed, so nothing is done.
  if (values.empty()) return;
  auto st = db.prepare("UPDATE " + table + " SET " + sets + " WHERE id = ?" +
                       std::to_string(values.size() + 1));
  for (size_t i = 0; i < values.size(); ++i) bind_value(st, static_cast<int>(i + 1), *values[i]);
  // The id takes the number after the last value: ?3 when two columns are set. An id with no row
  // changes nothing and raises no error.
  st.bind(static_cast<int>(values.size() + 1), id);
  st.run();
}

}  // namespace tovu::standin
