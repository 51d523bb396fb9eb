#pragma once
// Finishing a run's cut: how its moments are joined, throwing away finishing choices made
// since the last render, and the user's rating of the run.
//
//   set_joins   chooses straight cuts or quick fades     undo: undo_finish (back to the render)
//   rate_run    stores or replaces a rating             undo: rate_run with no rating
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "folders/app_db.hpp"

namespace tovu::cuts {

// The refusal for a join style other than "cut" and "fade", or nothing; checked before the
// database is opened.
std::optional<std::string> join_style_refusal(const std::string& style);
void set_joins(const EngineDb& db, int64_t run_id, const std::string& style);
// Puts the joins and the current holds of the run back as the last render had them; nothing
// on a database without holds.
void undo_finish(const EngineDb& db, int64_t run_id);

struct RunJoins {
  std::string joins;           // "cut" when none is set
  std::string rendered_joins;  // "cut" when none is recorded
  std::vector<int64_t> rendered_holds;
};
std::optional<RunJoins> read_run_joins(const sql::Database& db, int64_t run_id);

// The reason words a rating may carry, in their order.
extern const std::vector<std::string> kRatingReasons;
// A rating from 1 to 5 with the known reasons among those given; no rating clears both.
void rate_run(const EngineDb& db, int64_t run_id, std::optional<int64_t> rating,
              const std::vector<std::string>& reasons);

}  // namespace tovu::cuts
