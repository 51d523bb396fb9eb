/*
 * Gives typed access to the columns of a statement's current row and refuses a value whose stored
 * type does not fit. The strict readers look at column_type before they fetch, because SQLite
 * would otherwise convert the value silently. The optional readers answer NULL themselves and pass
 * the rest to the strict ones, so both fail with the same message from misfit.
 */
#include "lib/sql_columns.hpp"

namespace tovu::columns {

namespace {

const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    case SQLITE_BLOB:
      return "Blob";
    default:
      return "Null";
  }
}

[[noreturn]] void misfit(const sql::Statement& st, int col) {
  throw sql::Error("Invalid column type " + std::string(type_name(st.column_type(col))) +
                   " at index: " + std::to_string(col) + ", name: " + st.column_name(col));
}

}  // namespace

// Names are compared exactly, case included, and the leftmost column wins when two share a name.
int index(const sql::Statement& st, std::string_view name) {
  for (int i = 0; i < st.column_count(); ++i)
    if (st.column_name(i) == name) return i;
  throw sql::Error("Invalid column name: " + std::string(name));
}

int64_t integer(const sql::Statement& st, int col) {
  if (st.column_type(col) != SQLITE_INTEGER) misfit(st, col);
  return st.int64(col);
}

double number(const sql::Statement& st, int col) {
  int type = st.column_type(col);
  // A whole number kept as INTEGER is widened, so a stored 3 reads as 3.0.
  if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) misfit(st, col);
  return st.real(col);
}

std::string text(const sql::Statement& st, int col) {
  if (st.column_type(col) != SQLITE_TEXT) misfit(st, col);
  return st.text(col);
}

std::optional<int64_t> opt_integer(const sql::Statement& st, int col) {
  if (st.is_null(col)) return std::nullopt;
  return integer(st, col);
}

std::optional<double> opt_number(const sql::Statement& st, int col) {
  if (st.is_null(col)) return std::nullopt;
  return number(st, col);
}

std::optional<std::string> opt_text(const sql::Statement& st, int col) {
  if (st.is_null(col)) return std::nullopt;
  return text(st, col);
}

}  // namespace tovu::columns
