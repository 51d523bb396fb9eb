#pragma once
// The rules of a run's highlight cut, stated once for every command that reads or edits it:
// which moments are in the cut, where each one plays, how short a moment may be, seconds as
// the database's milliseconds, and how a cut command opens the database and answers when
// there is none or it is too old.
//
// A run's moments are rows of `segments`; which are in the cut and where each plays is
// folders/cut_sql.hpp. Moments are stored in their own video's time; a reel run maps its
// timeline onto its member videos with load_reel_members and locate_reel_member.
#include <cstdint>
#include <optional>
#include <string>

#include "command/command.hpp"
#include "folders/app_db.hpp"
#include "folders/cut_sql.hpp"

namespace tovu::cuts {

// A moment in the cut lasts at least this long; an add or a trim that leaves less is refused.
inline constexpr int64_t kShortestMomentMs = 500;

// Seconds from the interface as milliseconds: below zero (and NaN) is 0, halves round away
// from zero, and anything past the largest signed 64-bit value becomes that value.
int64_t seconds_to_ms(double seconds);

inline constexpr const char* kNothingMadeYet =
    "Make a highlight first — Tovu has nothing saved for this file yet.";
inline constexpr const char* kBringUpToDate =
    "Make a highlight once to bring Tovu up to date, then try again.";
inline constexpr const char* kNoSuchRun = "Tovu has no record of that highlight.";
inline constexpr const char* kNoSuchMoment = "Tovu has no record of that moment.";

// Opens tovu.db for one cut command. Throws CommandError with open_app_db's text when it
// cannot be opened, and with kNothingMadeYet when there is no database.
EngineDb open_cut_db();

// Opens tovu.db for a command that answers something of its own when there is none: the
// connection, or nothing. Throws CommandError with open_app_db's text when it cannot be opened.
std::optional<EngineDb> open_db_if_made();

// Runs `body` and passes a database failure on as the command's failure, in the database's
// own words; a transaction the body left open has already been rolled back.
template <class Body>
auto in_database_words(Body&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const sql::Error& e) {
    throw CommandError(e.what());
  }
}

}  // namespace tovu::cuts
