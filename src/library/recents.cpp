/*
 * Keeps the record of opened files in the database and the list of hidden projects in the
 * settings. Hiding and restoring edit the settings inside change_settings_if, whose callback
 * returns whether anything changed. Restoring also consults the settings' `forgotten` entries,
 * since a deleted project may leave the hidden list only after being set up again.
 */
#include "library/recents.hpp"

#include <algorithm>
#include <optional>

#include "command/command.hpp"
#include "cuts/cut_rules.hpp"
#include "folders/app_db.hpp"
#include "lib/timestamp.hpp"
#include "settings/settings_file.hpp"
#include "settings/styles.hpp"
#include "lib/digest.hpp"

namespace tovu::library {

bool note_opened(const std::string& file_hash, const std::string& source_file, double duration_s) {
  if (!is_file_hash(file_hash)) throw CommandError(kUnknownVideo);
  return cuts::in_database_words([&] {
    std::optional<EngineDb> db = cuts::open_db_if_made();
    if (!db || !db->has_table("opened")) return false;
    // One row per file hash: opening a video again updates its path, length and last time, but
    // first_opened_at keeps the time of the first insert.
    db->prepare(
          "INSERT INTO opened (file_hash, source_file, duration_s, first_opened_at, "
          "last_opened_at) VALUES (?1, ?2, ?3, ?4, ?4) ON CONFLICT(file_hash) DO UPDATE SET "
          "source_file = excluded.source_file, duration_s = excluded.duration_s, "
          "last_opened_at = excluded.last_opened_at")
        .bind(1, file_hash)
        .bind(2, source_file)
        .bind(3, duration_s)
        .bind(4, now_utc_text())
        .run();
    return true;
  });
}

void hide_recents(const std::vector<std::string>& file_hashes) {
  if (!std::all_of(file_hashes.begin(), file_hashes.end(), is_file_hash))
    throw CommandError(kUnknownVideo);
  change_settings_if([&](Settings& settings) {
    auto& hidden = settings.hidden_recents;
    bool changed = false;
    for (const auto& hash : file_hashes) {
      // Looks at the list as it grows, so a hash given twice in one call is added once.
      if (std::find(hidden.begin(), hidden.end(), hash) != hidden.end()) continue;
      hidden.push_back(hash);
      changed = true;
    }
    return changed;
  });
}

void restore_recents(const std::vector<std::string>& file_hashes, bool set_up) {
  change_settings_if([&](Settings& settings) {
    auto& hidden = settings.hidden_recents;
    bool changed = false;
    for (const auto& hash : file_hashes) {
      auto deleted = settings.forgotten.find(hash);
      if (deleted != settings.forgotten.end()) {
        if (set_up) {
          // Read before the flag is set on the next line; the other way round, a first set-up
          // would not count as a change.
          changed = changed || !deleted->second.set_up_again;
          deleted->second.set_up_again = true;
        } else if (!deleted->second.set_up_again) {
          continue;  // deleted and not set up again: it stays hidden
        }
      }
      // Removes every copy of the hash; one that was not hidden leaves `changed` as it was.
      auto gone = std::remove(hidden.begin(), hidden.end(), hash);
      changed = changed || gone != hidden.end();
      hidden.erase(gone, hidden.end());
    }
    return changed;
  });
}

}  // namespace tovu::library
