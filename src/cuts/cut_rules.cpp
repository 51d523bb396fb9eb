/*
 * Turns interface seconds into database milliseconds and opens the database for the cut commands;
 * open_cut_db is open_db_if_made with its empty answer made an error.
 */
#include "cuts/cut_rules.hpp"

#include <cmath>
#include <limits>
#include <variant>

#include "folders/app_db.hpp"

namespace tovu::cuts {

int64_t seconds_to_ms(double seconds) {
  // Written as a negated test so that NaN, which compares false with everything, also gives 0.
  if (!(seconds > 0)) return 0;
  double ms = std::round(seconds * 1000.0);
  // 2^63 is the first double past the largest signed 64-bit value.
  if (ms >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(ms);
}

std::optional<EngineDb> open_db_if_made() {
  AppDb opened = open_app_db();
  if (auto* failure = std::get_if<std::string>(&opened)) throw CommandError(*failure);
  if (std::holds_alternative<NoDatabase>(opened)) return std::nullopt;
  return std::move(std::get<EngineDb>(opened));
}

EngineDb open_cut_db() {
  std::optional<EngineDb> db = open_db_if_made();
  if (!db) throw CommandError(kNothingMadeYet);
  return std::move(*db);
}

}  // namespace tovu::cuts
