#pragma once
// Which of a run's moments are in its highlight cut and where each one plays, as SQL over
// `segments`: the one statement of it for the app and the stand-in engine alike.
//
// A moment is kept (in the cut) when the engine chose it or the user added it, and the user
// has not taken it out; it plays from its effective start to its effective end: the user's
// trim, else the engine's cut edges, else the span the engine found.
#include <string>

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

}  // namespace tovu::cuts
