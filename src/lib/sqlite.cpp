/*
 * Wraps SQLite's C calls so that handles are released by destructors and failed calls mostly
 * surface as Error. A Database makes Statements, which are bound, stepped and read column by
 * column; reset() readies one for new values. Statement and Transaction refer to the connection
 * without owning it, so it must outlive them. Two helpers beside the wrapper build placeholder
 * lists and read id lists.
 */
#include "lib/sqlite.hpp"

#include <charconv>

#include "lib/text.hpp"

namespace tovu::sql {

Database::Database(const std::string& path, int flags, int busy_timeout_ms) {
  int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually leaves a handle even when opening fails, and its message lives there, so the
    // text is copied before the close frees it. No destructor runs when this constructor throws,
    // so the close has to happen here.
    std::string text = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw Error(text);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, busy_timeout_ms);
}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    sqlite3_close(db_);
    db_ = other.db_;
    other.db_ = nullptr;
  }
  return *this;
}

Database::~Database() { sqlite3_close(db_); }

std::string Database::error_text() const { return db_ ? sqlite3_errmsg(db_) : "no database"; }

Statement Database::prepare(std::string_view sql) const {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    throw Error(error_text());
  }
  return Statement(db_, stmt);
}

void Database::exec(const std::string& sql) const {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : error_text();
    sqlite3_free(message);
    throw Error(text);
  }
}

bool Database::can_prepare(std::string_view sql) const {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  sqlite3_finalize(stmt);
  return rc == SQLITE_OK;
}

int64_t Database::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
int Database::changes() const { return sqlite3_changes(db_); }

Transaction::Transaction(const Database& db, bool immediate) : db_(db) {
  db_.exec(immediate ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
  // Goes round exec(), which throws: an exception leaving a destructor would end the program. A
  // failed ROLLBACK is ignored.
  if (!done_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
  db_.exec("COMMIT");
  // Set after COMMIT has succeeded, so a commit that throws, on a busy database for one, still
  // gets its ROLLBACK.
  done_ = true;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::check(int rc) const {
  if (rc != SQLITE_OK) throw Error(sqlite3_errmsg(db_));
}

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT has SQLite take its own copy, so the viewed text may go away before step().
  check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT));
  return *this;
}
Statement& Statement::bind(int index, int64_t value) {
  check(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}
Statement& Statement::bind(int index, double value) {
  check(sqlite3_bind_double(stmt_, index, value));
  return *this;
}
Statement& Statement::bind_null(int index) {
  check(sqlite3_bind_null(stmt_, index));
  return *this;
}
int Statement::named_index(const char* name) const {
  int index = sqlite3_bind_parameter_index(stmt_, name);
  // SQLite numbers parameters from 1 and answers 0 for an unknown name. The name includes its
  // prefix, as in ":id".
  if (index == 0) throw Error(std::string("no parameter ") + name);
  return index;
}
Statement& Statement::bind_named(const char* name, std::string_view text) {
  return bind(named_index(name), text);
}
Statement& Statement::bind_named(const char* name, int64_t value) {
  return bind(named_index(name), value);
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw Error(sqlite3_errmsg(db_));
}

void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  // sqlite3_reset repeats the error of the last failed step, which step() has already thrown, so
  // its result is not checked. Bindings survive a reset and are cleared separately, which leaves
  // every parameter NULL.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }
std::string Statement::column_name(int col) const { return sqlite3_column_name(stmt_, col); }
bool Statement::is_null(int col) const { return column_type(col) == SQLITE_NULL; }
int Statement::column_type(int col) const { return sqlite3_column_type(stmt_, col); }
int64_t Statement::int64(int col) const { return sqlite3_column_int64(stmt_, col); }
double Statement::real(int col) const { return sqlite3_column_double(stmt_, col); }
std::string Statement::text(int col) const {
  // The text is fetched before its size, since the fetch may convert the value and change the byte
  // count. Using the size keeps zero bytes inside the text. NULL becomes an empty string here;
  // opt_text keeps the two apart.
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
}
std::optional<int64_t> Statement::opt_int64(int col) const {
  if (is_null(col)) return std::nullopt;
  return int64(col);
}
std::optional<double> Statement::opt_real(int col) const {
  if (is_null(col)) return std::nullopt;
  return real(col);
}
std::optional<std::string> Statement::opt_text(int col) const {
  if (is_null(col)) return std::nullopt;
  return text(col);
}

}  // namespace tovu::sql

namespace tovu {

std::string sql_placeholders(size_t count) {
  std::string out;
  for (size_t i = 1; i <= count; ++i) {
    if (i > 1) out += ", ";
    out += "?" + std::to_string(i);
  }
  return out;
}

// The text "7, +8,x,,9" gives 7, 8 and 9; order and duplicates are kept.
std::vector<int64_t> parse_id_list(const std::string& text) {
  std::vector<int64_t> ids;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string piece = trim(std::string_view(text).substr(start, comma - start));
    const char* first = piece.data();
    const char* last = piece.data() + piece.size();
    // from_chars knows no plus sign, so one is stepped over. "+-5" keeps its plus and is rejected
    // instead of reading as -5.
    if (!piece.empty() && *first == '+' && piece.size() > 1 && piece[1] != '-') ++first;
    int64_t value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    // The number must fill the whole piece: "12x" stops early and a value past 64 bits sets ec, so
    // both are skipped.
    if (!piece.empty() && first != last && ec == std::errc() && ptr == last) ids.push_back(value);
    start = comma + 1;
  }
  return ids;
}

}  // namespace tovu
