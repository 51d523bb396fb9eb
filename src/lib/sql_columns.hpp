#pragma once
// Reading a row by the types a column must hold: a value of another type is an error with
// the database's kind of words, naming the column, for the caller to pass on or skip.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/sqlite.hpp"

namespace tovu::columns {

// The index of the statement's column of that name; an error naming it when there is none.
int index(const sql::Statement& st, std::string_view name);

// INTEGER only.
int64_t integer(const sql::Statement& st, int col);
// INTEGER or REAL.
double number(const sql::Statement& st, int col);
// TEXT only.
std::string text(const sql::Statement& st, int col);
// NULL, or as above.
std::optional<int64_t> opt_integer(const sql::Statement& st, int col);
std::optional<double> opt_number(const sql::Statement& st, int col);
std::optional<std::string> opt_text(const sql::Statement& st, int col);

}  // namespace tovu::columns
