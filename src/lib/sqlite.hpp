#pragma once
// A thin RAII layer over SQLite: one connection, prepared statements with positional
// parameters, and errors as exceptions carrying SQLite's own text.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tovu::sql {

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Statement;

class Database {
 public:
  Database() = default;
  // Opens with the given flags; throws Error with SQLite's text on failure.
  Database(const std::string& path, int flags, int busy_timeout_ms = 5000);
  Database(Database&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  sqlite3* handle() const { return db_; }
  Statement prepare(std::string_view sql) const;
  // Runs statements without parameters or results.
  void exec(const std::string& sql) const;
  // True when the statement can be prepared (a schema probe).
  bool can_prepare(std::string_view sql) const;
  int64_t last_insert_rowid() const;
  int changes() const;
  std::string error_text() const;

 private:
  sqlite3* db_ = nullptr;
};

// BEGIN on construction (IMMEDIATE when asked), ROLLBACK unless commit() was called.
class Transaction {
 public:
  explicit Transaction(const Database& db, bool immediate = false);
  ~Transaction();
  void commit();

 private:
  const Database& db_;
  bool done_ = false;
};

class Statement {
 public:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
    other.stmt_ = nullptr;
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters are 1-based, as in ?1.
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
  Statement& bind(int index, double value);
  Statement& bind_null(int index);
  template <class T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind_null(index);
  }
  Statement& bind_named(const char* name, std::string_view text);
  Statement& bind_named(const char* name, int64_t value);

  // Steps once: true when a row is ready, false when done.
  bool step();
  // Steps to the end, for statements that return no rows.
  void run();
  void reset();

  int column_count() const;
  std::string column_name(int col) const;
  bool is_null(int col) const;
  int column_type(int col) const;
  int64_t int64(int col) const;
  double real(int col) const;
  std::string text(int col) const;
  std::optional<int64_t> opt_int64(int col) const;
  std::optional<double> opt_real(int col) const;
  std::optional<std::string> opt_text(int col) const;
  sqlite3_stmt* handle() const { return stmt_; }

 private:
  void check(int rc) const;
  int named_index(const char* name) const;
  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

}  // namespace tovu::sql

namespace tovu {

// "?1, ?2, ?3" for 3; "" for 0.
std::string sql_placeholders(size_t count);
// The signed 64-bit ids of a comma-separated text; bad pieces are skipped.
std::vector<int64_t> parse_id_list(const std::string& text);

}  // namespace tovu
