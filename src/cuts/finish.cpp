/*
 * Keeps a run's finishing choices in its `runs` row and in the `current` flags of its `holds`
 * rows. The chosen joins and the rendered joins are separate columns, so undo_finish can copy the
 * second over the first and set the flags again from the ids in rendered_holds. On a database too
 * old for them, set_joins and rate_run refuse, while undo_finish does nothing.
 */
#include "cuts/finish.hpp"

#include <algorithm>

#include "lib/contract.hpp"
#include "lib/sql_columns.hpp"
#include "command/command.hpp"
#include "cuts/cut_rules.hpp"
#include "folders/app_db.hpp"
#include "lib/json.hpp"
#include "lib/text.hpp"

namespace tovu::cuts {

const std::vector<std::string> kRatingReasons = {"short",      "long",       "missed",
                                                 "padded",     "bounds",     "right_length",
                                                 "found_good", "clean_cuts", "stills_usable"};

std::optional<std::string> join_style_refusal(const std::string& style) {
  if (words().joins.has(style)) return std::nullopt;
  return to_compact(Json(style)) +
         " is not a way Tovu joins moments. It can use straight cuts or quick fades.";
}

void set_joins(const EngineDb& db, int64_t run_id, const std::string& style) {
  if (!db.has_holds()) throw CommandError(kBringUpToDate);
  db.prepare("UPDATE runs SET joins = ?1 WHERE id = ?2").bind(1, style).bind(2, run_id).run();
  // SQLite counts matched rows, so setting the style a run already has is not mistaken for a
  // missing run.
  if (db.changes() == 0) throw CommandError(kNoSuchRun);
}

std::optional<RunJoins> read_run_joins(const sql::Database& db, int64_t run_id) {
  auto st = db.prepare(
      "SELECT COALESCE(joins, 'cut'), COALESCE(rendered_joins, 'cut'), rendered_holds "
      "FROM runs WHERE id = ?1");
  st.bind(1, run_id);
  if (!st.step()) return std::nullopt;
  RunJoins out{columns::text(st, 0), columns::text(st, 1), {}};
  // A null list leaves rendered_holds empty, and undo_finish then ends with no hold current.
  if (!st.is_null(2)) out.rendered_holds = parse_id_list(columns::text(st, 2));
  return out;
}

void undo_finish(const EngineDb& db, int64_t run_id) {
  if (!db.has_holds()) return;
  // What was rendered is read under the write lock: a render finishing meanwhile is either
  // all seen or waited for.
  sql::Transaction tx(db, /*immediate=*/true);
  auto joins = read_run_joins(db, run_id);
  if (!joins) throw CommandError(kNoSuchRun);
  // Copies the raw column: a null rendered_joins makes joins null too, which read_run_joins gives
  // as "cut".
  db.prepare("UPDATE runs SET joins = rendered_joins WHERE id = ?1").bind(1, run_id).run();
  db.prepare("UPDATE holds SET current = 0 WHERE run_id = ?1").bind(1, run_id).run();
  const auto& ids = joins->rendered_holds;
  if (!ids.empty()) {
    std::string marks;
    // Three ids give "?,?,?". The run id takes the first parameter, so ids[0] is bound at 2.
    for (size_t i = 0; i < ids.size(); ++i) marks += i == 0 ? "?" : ",?";
    auto st = db.prepare("UPDATE holds SET current = 1 WHERE run_id = ? AND id IN (" + marks + ")");
    st.bind(1, run_id);
    for (size_t i = 0; i < ids.size(); ++i) st.bind(static_cast<int>(i + 2), ids[i]);
    st.run();
  }
  tx.commit();
}

void rate_run(const EngineDb& db, int64_t run_id, std::optional<int64_t> rating,
              const std::vector<std::string>& reasons) {
  // Without the rating columns the database's own words would be all the user got.
  if (!db.has_run_ratings()) {
    throw CommandError(kBringUpToDate);
  }
  std::optional<std::string> words;
  if (rating) {
    if (*rating < 1 || *rating > 5) throw CommandError("A rating runs from 1 to 5.");
    std::string kept;
    for (const auto& reason : reasons) {
      if (std::find(kRatingReasons.begin(), kRatingReasons.end(), reason) == kRatingReasons.end()) {
        // An unknown word is dropped, not refused, and the rest keep the caller's order: "short",
        // "other", "padded" is stored as "short,padded".
        continue;
      }
      kept += (kept.empty() ? "" : ",") + reason;
    }
    if (!kept.empty()) words = kept;
  }
  db.prepare("UPDATE runs SET user_rating = ?1, user_reasons = ?2 WHERE id = ?3")
      .bind(1, rating)
      .bind(2, words)
      .bind(3, run_id)
      .run();
}

}  // namespace tovu::cuts
