/*
 * Builds one list of project paths and one of source paths, starting with the database and then
 * reading the live and the archived clips folders. Every step appends to the same
 * ProjectInventory, so the order of the calls is the order of the result. Unreadable rows and
 * files are passed over, while a busy database throws and the partly filled inventory is dropped.
 * Whether a path belongs to a deleted project is decided here, by run id for database rows and by
 * folder for clips files.
 */
#include "library/inventory.hpp"

#include <map>
#include <optional>
#include <variant>

#include "clips/clips_file.hpp"
#include "command/command.hpp"
#include "folders/app_db.hpp"
#include "lib/files.hpp"
#include "lib/sql_columns.hpp"
#include "lib/text.hpp"
#include "lib/written_file.hpp"
#include "library/forgotten.hpp"
#include "settings/settings_file.hpp"

namespace tovu::library {
namespace {

namespace fs = std::filesystem;

bool blank(const std::optional<std::string>& text) {
  return !text || is_blank(*text);
}

// Runs `each` on every row of the statement; a statement that cannot be prepared or a row that
// cannot be read is skipped. A database kept busy past the wait is no smaller one: that fails
// the inventory with kDatabaseBusy.
template <class Each>
void each_row(const sql::Database& db, const std::string& statement, Each&& each) {
  try {
    sql::Statement st = db.prepare(statement);
    // An error from step itself leaves the loop for the outer catch: the remaining rows are lost,
    // but those already handed to `each` stay. The inner catch covers one row only, so `each`
    // should read all its columns before it adds anything, or a bad row leaves half its items
    // behind.
    while (st.step()) {
      try {
        each(st);
      } catch (const sql::Error&) {
      }
    }
  } catch (const sql::Error&) {
    if (failed_busy(db)) throw CommandError(kDatabaseBusy);
  }
}

void from_database(const EngineDb& db, ProjectInventory& inventory) {
  const std::map<std::string, Forgotten> forgotten = load_settings().forgotten;
  // Run ids are compared with the project's mark, the mark included: with a mark of 7, run 7
  // counts as deleted and run 8 does not.
  auto deleted = [&](const std::string& hash, int64_t run) {
    return run <= forgotten_runs_mark(forgotten, hash);
  };
  each_row(db, "SELECT file_hash, cut_path, output_dir, id FROM runs", [&](sql::Statement& st) {
    std::string hash = columns::text(st, 0);
    auto cut = columns::opt_text(st, 1);
    auto folder = columns::opt_text(st, 2);
    const bool gone = deleted(hash, st.int64(3));
    if (!blank(cut)) {
      // The sidecar's path is derived from the cut's, not stored: a cut at out/a.mp4 gives
      // out/a.srt, listed whether or not such a file exists.
      inventory.items.push_back({hash, fs::path(*cut).replace_extension("srt"), false, gone});
      inventory.items.push_back({hash, *cut, false, gone});
    }
    if (!blank(folder)) inventory.items.push_back({hash, *folder, true, gone});
  });
  each_row(db,
           "SELECT r.file_hash, s.output_path, r.id FROM stills s JOIN runs r ON r.id = s.run_id "
           "WHERE s.output_path IS NOT NULL",
           [&](sql::Statement& st) {
             const std::string hash = columns::text(st, 0);
             inventory.items.push_back(
                 {hash, columns::text(st, 1), false, deleted(hash, st.int64(2))});
           });
  // The table name is joined into the SQL text, which is fine for these fixed literals but not for
  // outside input. DISTINCT works within one table, so a source named by two tables appears twice.
  for (const char* table : {"runs", "labels", "proposals", "reel_members", "opened"}) {
    if (!db.has_table(table)) continue;
    each_row(db, std::string("SELECT DISTINCT source_file FROM ") + table, [&](sql::Statement& st) {
      if (auto source = columns::opt_text(st, 0)) inventory.sources.push_back(*source);
    });
  }
}

void from_clips_files(const fs::path& folder, bool set_aside, std::vector<InventoryItem>& items,
                      std::vector<fs::path>& sources) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  // A folder that cannot be opened sets `error` and the loop never starts; an error while
  // advancing ends it, keeping what was gathered so far.
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    const fs::path& path = it->path();
    if (path.extension() != ".json") continue;
    auto text = read_file_text(path);
    if (!text) continue;
    ParsedClips parsed = parse_clips_file(*text);
    if (!parsed.file) continue;
    const ClipsFile& file = *parsed.file;
    sources.insert(sources.end(), file.sources.begin(), file.sources.end());
    // The saved records are read from the document itself: which files Tovu wrote for a clip
    // is kept beside the keys the clips view reads.
    any_saved_file(Json::parse(*text, nullptr, false),
                   [&](const Json&, const Json& saved, const char* key, const std::string& path) {
                     InventoryItem item{file.file_hash, path, false, set_aside};
                     // Without a "written" key the item's note stays unset. With one that is no
                     // object, or that lacks this file's key, the note is set to a JSON null, so
                     // the two cases remain distinguishable.
                     if (saved.contains("written")) {
                       const Json& written = saved["written"];
                       item.written = written.is_object() ? written.value(key, Json()) : Json();
                     }
                     items.push_back(std::move(item));
                     return false;
                   });
  }
}

}  // namespace

ProjectInventory inventory_project_files() {
  ProjectInventory inventory;
  AppDb opened = open_app_db();
  // Any other failure to open leaves the database's part empty, and the clips files are still
  // read.
  if (auto* failure = std::get_if<std::string>(&opened); failure && *failure == kDatabaseBusy)
    throw CommandError(kDatabaseBusy);
  if (auto* db = std::get_if<EngineDb>(&opened)) from_database(*db, inventory);
  std::vector<fs::path> clip_sources;
  from_clips_files(clips_folder(), false, inventory.items, clip_sources);
  from_clips_files(archived_clips_folder(), true, inventory.items, clip_sources);
  inventory.sources.insert(inventory.sources.end(), clip_sources.begin(), clip_sources.end());
  return inventory;
}

}  // namespace tovu::library
