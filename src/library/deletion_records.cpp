/*
 * Keeps the record that a project was deleted and answers later whether that deletion still holds.
 * The highest row ids become watermarks in the settings, and project_deleted compares newer runs
 * against them. Engine rows are not removed here, apart from the project's source ranges; its
 * current targets are merely unmarked.
 */
#include <algorithm>
#include <string>
#include <variant>

#include "folders/app_db.hpp"
#include "library/deletion.hpp"
#include "library/deletion_steps.hpp"
#include "settings/settings_file.hpp"

namespace tovu::library {

// Gives 0 for an empty table, through COALESCE, and also when the query fails. The table name is
// pasted into the SQL, so pass fixed names, not input.
int64_t highest_id(const sql::Database& db, const char* table) {
  try {
    sql::Statement st = db.prepare(std::string("SELECT COALESCE(MAX(id), 0) FROM ") + table);
    return st.step() ? st.int64(0) : 0;
  } catch (const sql::Error&) {
    return 0;
  }
}

void forget_in_settings(const std::string& hash, int64_t runs_top, int64_t labels_top,
                        const std::string& now) {
  change_settings([&](Settings& settings) {
    auto& hidden = settings.hidden_recents;
    if (std::find(hidden.begin(), hidden.end(), hash) == hidden.end()) hidden.push_back(hash);
    settings.project_names.erase(hash);
    Forgotten& mark = settings.forgotten[hash];
    // Watermarks never move down: with 40 stored, a runs_top of 0 from a failed read leaves 40.
    mark.runs_through = std::max(mark.runs_through, runs_top);
    mark.labels_through = std::max(mark.labels_through, labels_top);
    mark.at = now;
    mark.set_up_again = false;
  });
}

void take_down_choices(const EngineDb& db, const std::string& hash) {
  struct Change {
    const char* table;
    const char* statement;
    const char* failure;
  };
  static const Change changes[] = {
      {"targets", "UPDATE targets SET current = 0 WHERE file_hash = ?1 AND current = 1",
       "could not set aside the picks of "},
      {"source_ranges", "DELETE FROM source_ranges WHERE file_hash = ?1",
       "could not take down the fence of "},
  };
  // Each change has its own try, so a failure is noted and the next one still runs.
  for (const Change& change : changes) {
    if (!db.has_table(change.table)) continue;
    try {
      db.prepare(change.statement).bind(1, hash).run();
    } catch (const sql::Error& e) {
      note_line(change.failure + hash + ": " + e.what());
    }
  }
}

bool project_deleted(const std::string& hash) {
  Settings settings = load_settings();
  auto deleted = settings.forgotten.find(hash);
  const auto& hidden = settings.hidden_recents;
  if (deleted == settings.forgotten.end() || deleted->second.set_up_again ||
      std::find(hidden.begin(), hidden.end(), hash) == hidden.end())
    return false;
  AppDb opened = open_app_db();
  auto* db = std::get_if<EngineDb>(&opened);
  // Without a readable runs table no newer run can be found, so the settings' record decides.
  if (!db || !db->has_table("runs")) return true;
  try {
    sql::Statement st = db->prepare("SELECT 1 FROM runs WHERE file_hash = ?1 AND id > ?2 LIMIT 1");
    st.bind(1, hash).bind(2, deleted->second.runs_through);
    // With runs_through at 40, a run with id 41 means the project came back.
    return !st.step();
  } catch (const sql::Error&) {
    // A failed query counts as not deleted.
    return false;
  }
}

}  // namespace tovu::library
