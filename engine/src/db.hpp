#pragma once
// tovu.db: opened and migrated by every runner subcommand before its work.
//
// The schema text is engine/schema.sql. A column or table marked "since N" belongs to schema
// level N; TOVU_STANDIN_SCHEMA freezes the level (a frozen level never migrates upward),
// otherwise every job brings the database to the newest level. Inserts name only the
// columns the database has, so every level takes the same rows.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "lib/sqlite.hpp"

namespace tovu::standin {

extern const char* const kSchemaSql;
inline constexpr int kNewestLevel = 4;

struct SchemaColumn {
  std::string name;
  std::string definition;  // the column's text as in CREATE TABLE
  int since = 1;
};

struct SchemaTable {
  std::string name;
  int since = 1;
  std::vector<SchemaColumn> columns;
  std::vector<std::string> constraints;  // table constraints such as UNIQUE (...)
  std::vector<std::string> indexes;      // CREATE INDEX statements on this table
};

std::vector<SchemaTable> parse_schema(const std::string& text);
// The level jobs migrate to: the frozen level, else the newest.
int target_schema_level();

// Creates what the level needs and adds missing columns, in one BEGIN IMMEDIATE.
void migrate(const sql::Database& db, int level);

// Opens (creating) tovu.db in the work folder and migrates it.
// Throws JobError(kExitDatabase) when the database is unusable.
sql::Database open_engine_db();

bool has_table(const sql::Database& db, const std::string& table);
bool has_column(const sql::Database& db, const std::string& table, const std::string& column);

using SqlValue = std::variant<std::monostate, int64_t, double, std::string>;
using Row = std::vector<std::pair<std::string, SqlValue>>;

inline SqlValue sql_opt(const std::optional<double>& v) {
  return v ? SqlValue(*v) : SqlValue(std::monostate{});
}
inline SqlValue sql_opt(const std::optional<int64_t>& v) {
  return v ? SqlValue(*v) : SqlValue(std::monostate{});
}
inline SqlValue sql_opt(const std::optional<std::string>& v) {
  return v ? SqlValue(*v) : SqlValue(std::monostate{});
}

// INSERT naming only the row's columns that the table has; gives the new row id.
int64_t insert_row(const sql::Database& db, const std::string& table, const Row& row,
                   const std::string& verb = "INSERT");
// UPDATE table SET <existing columns of row> WHERE id = ?.
void update_row(const sql::Database& db, const std::string& table, int64_t id, const Row& row);

void bind_value(sql::Statement& st, int index, const SqlValue& value);

}  // namespace tovu::standin
