#pragma once
// Access to the engine's database tovu.db in the work folder. The app never creates or
// migrates its schema: it opens the file per command and probes before relying on newer
// tables and columns.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lib/sqlite.hpp"

namespace tovu {

std::filesystem::path app_db_path();

struct NoDatabase {};
// An open connection; no database (nothing made yet); or "cannot open {path}: {error}".
using AppDb = std::variant<sql::Database, NoDatabase, std::string>;
AppDb open_app_db();

bool table_exists(const sql::Database& db, const std::string& table);
bool reel_tables_exist(const sql::Database& db);
bool schema_supports_cut_edits(const sql::Database& db);
// Whether the engine's database knows subject holds: the hold columns of runs and the whole
// holds table can be prepared.
bool has_holds_schema(const sql::Database& db);


}  // namespace tovu
