/*
 * Chooses the SQL fragments for a cut by what the database has, asking for the edit columns before
 * the trim columns.
 */
#include "folders/cut_sql.hpp"

namespace tovu::cuts {

CutRules cut_rules_for(const EngineDb& db) {
  if (!db.has_cut_edits()) {
    return {"auto_selected = 1", "COALESCE(cut_start_ms, start_ms)",
            "COALESCE(cut_end_ms, end_ms)"};
  }
  if (!db.has_user_trims()) {
    return {kInCut, "COALESCE(cut_start_ms, start_ms)", "COALESCE(cut_end_ms, end_ms)"};
  }
  return {kInCut, kCutStart, kCutEnd};
}

}  // namespace tovu::cuts
