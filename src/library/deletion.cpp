#include "library/deletion.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "clips/clips_file.hpp"
#include "command/app.hpp"
#include "command/command.hpp"
#include "command/run_state.hpp"
#include "folders/app_db.hpp"
#include "folders/work_dir.hpp"
#include "lib/digest.hpp"
#include "lib/files.hpp"
#include "lib/timestamp.hpp"
#include "library/deletion_steps.hpp"
#include "library/interrupted_renames.hpp"
#include "naming/rename_journal.hpp"
#include "settings/settings_file.hpp"

namespace tovu::library {
namespace {

namespace fs = std::filesystem;

}  // namespace

bool is_known_project(const std::string& hash) {
  if (!is_file_hash(hash)) return false;
  Settings settings = load_settings();
  const auto& hidden = settings.hidden_recents;
  if (settings.project_names.contains(hash) || settings.forgotten.contains(hash) ||
      std::find(hidden.begin(), hidden.end(), hash) != hidden.end()) {
    return true;
  }
  std::error_code ec;
  if (auto clips = resolve_clip_list_path(hash);
      clips && fs::exists(fs::symlink_status(*clips, ec))) {
    return true;
  }
  if (fs::is_directory(fs::symlink_status(resolve_work_dir() / "media" / hash, ec))) return true;
  AppDb opened = open_app_db();
  auto* db = std::get_if<EngineDb>(&opened);
  if (!db) return false;
  for (const char* table : {"runs", "opened", "reels", "labels", "proposals"}) {
    if (!db->has_table(table)) continue;
    try {
      sql::Statement st =
          db->prepare(std::string("SELECT 1 FROM ") + table + " WHERE file_hash = ?1 LIMIT 1");
      st.bind(1, hash);
      if (st.step()) return true;
    } catch (const sql::Error&) {
    }
  }
  return false;
}

namespace {

// The project's job mark held alone, once the project's own job in this process (if any) is
// stopped: tried again for a moment while its runner lets the mark go. None when a job holds it
// still (`elsewhere` set: another process's job) or it cannot be locked (noted).
std::optional<FileLock> hold_project_jobs_alone(RunState& run_state, const std::string& hash,
                                                bool& elsewhere) {
  bool stopped = false;
  try {
    stopped = run_state.stop_job_of(hash);
  } catch (const CommandError&) {
  }
  const auto deadline =
      std::chrono::steady_clock::now() + (stopped ? std::chrono::seconds(10) : std::chrono::seconds(0));
  for (;;) {
    std::string error;
    if (auto mark = claim_project_folder(hash, error)) return mark;
    if (!error.empty()) {
      note_line("could not hold the project's jobs: " + error);
      return std::nullopt;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      elsewhere = true;
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

DeleteReport delete_project(RunState& run_state, const std::string& hash, bool trash_made,
                            const DeletionPauses& pauses) {
  if (!is_known_project(hash)) throw CommandError(kUnknownProject);
  // A rename of the project is waited for, and waits in turn: finishing meanwhile, it would
  // bring back the name and folder forgotten here, and move what is sent to the Trash. Where
  // the lock cannot be taken, deleting goes on without it.
  std::string lock_error;
  std::optional<FileLock> renames = lock_project_renames(hash, true, lock_error);
  if (!renames) note_line("could not lock the project's renames: " + lock_error);
  // No job making things in the project's folder goes on past the deletion here: the project's
  // own job in this window is stopped first, as Cancel stops it, and a job of another project
  // runs on. The project's job mark is then held alone, so that no job of the project starts
  // until the deletion is done; it is only tried, never waited for, as a job holding it may be
  // waiting for what the deletion holds. A job of the project in another window keeps it, and
  // the working copies it reads stay. An interrupted rename is settled first, so that the
  // files sent to the Trash are where the records say.
  bool job_elsewhere = false;
  std::optional<FileLock> jobs =
      renames ? hold_project_jobs_alone(run_state, hash, job_elsewhere) : std::nullopt;
  if (jobs) settle_interrupted_rename(hash);
  std::string now = now_utc_text();
  AppDb opened = open_app_db();
  if (auto* error = std::get_if<std::string>(&opened)) throw CommandError(*error);
  auto* db = std::get_if<EngineDb>(&opened);
  int64_t runs_top = db ? highest_id(*db, "runs") : 0;
  int64_t labels_top = db ? highest_id(*db, "labels") : 0;
  forget_in_settings(hash, runs_top, labels_top, now);
  if (db) take_down_choices(*db, hash);
  set_clips_file_aside(hash, now);

  std::vector<std::string> members;
  if (db) members = free_members(*db, hash);
  DeleteReport report;
  // The run state stays locked while the copies are removed, so no engine job can start and
  // read a half-removed folder.
  auto freed = run_state.with_slot([&](RunState::Slot& slot) -> std::optional<uint64_t> {
    if (slot || job_elsewhere) return std::nullopt;
    return remove_working_copies(hash, members);
  });
  if (!freed) throw CommandError(kSomethingWentWrong);
  report.copies_kept = !freed->has_value();
  report.copies_freed = static_cast<int64_t>(freed->value_or(0));
  if (trash_made) trash_made_files(hash, report, pauses);
  return report;
}

}  // namespace tovu::library
