#pragma once
// The rules of a run's highlight cut, stated once for every command that reads or edits it:
// which moments are in the cut, where each one plays, how short a moment may be, seconds as
// the database's milliseconds, and how a cut command opens the database and answers when
// there is none or it is too old.
//
// A run's moments are rows of `segments`. A moment is kept (in the cut) when the engine chose
// it or the user added it, and the user has not taken it out; it plays from its effective
// start to its effective end: the user's trim, else the engine's cut edges, else the span the
// engine found. Moments are stored in their own video's time; a reel run maps its timeline
// onto its member videos with load_reel_members and locate_reel_member.
#include <cstdint>
#include <optional>
#include <string>

#include "command/command.hpp"
#include "folders/app_db.hpp"

namespace tovu::cuts {

// SQL fragments over the columns of one `segments` row. The columns are unqualified, so the
// statement they stand in decides which row they name (a sub-select's own row inside it).
inline constexpr const char* kInCut =
    "(auto_selected = 1 OR user_added = 1) AND (user_kept IS NULL OR user_kept != 0)";
inline constexpr const char* kCutStart = "COALESCE(user_start_ms, cut_start_ms, start_ms)";
inline constexpr const char* kCutEnd = "COALESCE(user_end_ms, cut_end_ms, end_ms)";

// The fragments a reader of a cut uses on a database of any age: without the edit columns
// the engine's choice alone is the cut; without the trim columns the engine's edges hold.
struct CutRules {
  std::string in_cut;
  std::string cut_start;
  std::string cut_end;
};
CutRules cut_rules_for(const EngineDb& db);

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
