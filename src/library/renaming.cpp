#include "library/renaming.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "command/command.hpp"
#include "command/run_state.hpp"
#include "cuts/cut_rules.hpp"
#include "folders/app_db.hpp"
#include "lib/digest.hpp"
#include "lib/files.hpp"
#include "lib/paths.hpp"
#include "lib/text.hpp"
#include "library/deletion.hpp"
#include "library/forgotten.hpp"
#include "library/interrupted_renames.hpp"
#include "library/library.hpp"
#include "library/renaming_steps.hpp"
#include "naming/folder_name.hpp"
#include "naming/project_names.hpp"
#include "naming/rename_journal.hpp"
#include "settings/output_dir.hpp"
#include "settings/settings_file.hpp"

namespace tovu::library {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBusyNote =
    "The name is saved; the folder keeps its old name while Tovu is making something.";
constexpr const char* kNoFolderNameNote =
    "The name is saved; it can't be a folder's name, so the folder keeps its old one.";
constexpr size_t kDisplayNameLimit = 80;

// A file name without its last extension; a name whose only dot leads stays whole.
std::string without_extension(const std::string& file_name) {
  size_t dot = file_name.rfind('.');
  return dot == std::string::npos || dot == 0 ? file_name : file_name.substr(0, dot);
}

constexpr const char* kCutBusy =
    "Couldn't rename it while Tovu is making something. Try again when it's done.";

// The project's rename lock, waited for; `waited` tells whether someone else held it first (a
// deletion among them).
std::optional<FileLock> lock_renames_noting_wait(const std::string& hash, bool& waited,
                                                 std::string& error) {
  if (std::optional<FileLock> lock = lock_project_renames(hash, false, error)) return lock;
  waited = error.empty();
  if (!waited) return std::nullopt;
  return lock_project_renames(hash, true, error);
}

}  // namespace

std::string rename_cut(RunState& run_state, const std::string& hash, const std::string& name,
                       std::optional<int64_t> run_id,
                       const std::function<void()>& before_moves) {
  if (!is_file_hash(hash)) throw CommandError("There is no run to rename.");
  // Taken before the run state, as every rename does: one rename of a project at a time, in
  // any process.
  std::string lock_error;
  bool waited = false;
  std::optional<FileLock> lock = lock_renames_noting_wait(hash, waited, lock_error);
  if (!lock) throw CommandError("Couldn't rename it. (" + lock_error + ")");
  // A deletion waited for leaves nothing to rename; one made before the rename was asked is
  // no reason to refuse it.
  if (waited && project_deleted(hash)) throw CommandError(kProjectDeleted);
  // No engine job starts while the files move; the run state itself is not kept locked, so a
  // cancel or the exit is answered meanwhile.
  std::optional<RunState::Hold> hold = run_state.hold_jobs();
  if (!hold) throw CommandError(kCutBusy);
  // Held to the end: a job of another process waits for it before it reads the folder. A job
  // of any process making things in the project's folder keeps it as it is.
  std::optional<FileLock> claim = claim_project_folder(hash, lock_error);
  if (!claim && lock_error.empty()) throw CommandError(kCutBusy);
  if (!claim) throw CommandError("Couldn't rename it. (" + lock_error + ")");
  std::optional<std::string> base = folder_safe_name(name);
  if (!base) throw CommandError("That name cannot be used for a folder.");
  if (!settle_interrupted_rename(hash))
    throw CommandError("Couldn't rename it: an earlier rename of it could not be finished.");
  AppDb opened = open_app_db();
  if (auto* failure = std::get_if<std::string>(&opened)) throw CommandError(*failure);
  auto* db = std::get_if<EngineDb>(&opened);
  if (!db) throw CommandError(cuts::kNothingMadeYet);
  int64_t id = 0;
  std::optional<std::string> cut_text, folder_text;
  try {
    sql::Statement st = db->prepare(
        "SELECT id, cut_path, output_dir FROM runs WHERE file_hash = ?1 AND (?2 IS NULL OR "
        "id = ?2) AND (?2 IS NOT NULL OR id > ?3) ORDER BY id DESC LIMIT 1");
    st.bind(1, hash).bind(2, run_id).bind(3, forgotten_runs_mark(hash));
    if (!st.step()) throw CommandError("There is no run to rename.");
    id = st.int64(0);
    cut_text = st.opt_text(1);
    folder_text = st.opt_text(2);
  } catch (const sql::Error& e) {
    throw CommandError(e.what());
  }
  if (!cut_text) throw CommandError("That run did not produce a video to rename.");
  const fs::path parent = fs::path(*cut_text).parent_path();
  bool separate = !folder_text || folder_text->empty();
  if (!separate) {
    auto a = resolved_path(parent), b = resolved_path(*folder_text);
    separate = a && b ? *a != *b
                      : parent.lexically_normal() != fs::path(*folder_text).lexically_normal();
  }
  try {
    return parent.filename() == "Highlight cut" && separate
               ? rename_in_project(*db, hash, id, *cut_text, *base, before_moves)
               : rename_in_run_folder(*db, hash, *cut_text, folder_text, *base, before_moves);
  } catch (const sql::Error& e) {
    throw CommandError(e.what());
  }
}

namespace {

// The name a rename stores for what was typed (empty for the default name), the folder name it
// wants, none when the name can't be a folder's, and the project's default name.
struct Naming {
  std::string stored;
  std::optional<std::string> wanted;
  std::string default_name;
};
// The name typed as it is shown and stored: control characters and runs of spaces made one
// space, at most kDisplayNameLimit characters, no spaces at its ends.
std::string display_of(const std::string& name) {
  return trim(collapse_white_space(clean_display_name(name), kDisplayNameLimit));
}

Naming naming_of(const std::string& hash, const std::string& name) {
  const std::vector<LibraryEntry> list = library();
  const LibraryEntry* entry = nullptr;
  for (const LibraryEntry& e : list)
    if (e.file_hash == hash) entry = &e;
  Naming naming{"", std::nullopt, entry ? entry->file_name : ""};
  const std::string display = display_of(name);
  if (!display.empty() && (!entry || display != naming.default_name)) {
    naming.stored = display;
    naming.wanted = folder_safe_name(naming.stored);
  } else if (entry) {
    bool reel = entry->clips > 0;
    naming.wanted =
        folder_safe_name(reel ? naming.default_name : without_extension(naming.default_name));
  }
  return naming;
}

}  // namespace

RenameOutcome rename_project(RunState& run_state, const std::string& hash,
                             const std::string& name,
                             const std::function<void()>& before_move) {
  if (!is_known_project(hash)) throw CommandError(kUnknownProject);
  // Taken before the run state, as every rename does: one rename of a project at a time, in
  // any process. Without it the folder stays where it is.
  std::string lock_error;
  bool waited = false;
  std::optional<FileLock> lock = lock_renames_noting_wait(hash, waited, lock_error);
  if (!lock) std::fprintf(stderr, "could not lock the project's renames: %s\n", lock_error.c_str());
  // A deletion waited for leaves nothing to rename, not its name either; one made before the
  // rename was asked is no reason to refuse it.
  if (waited && project_deleted(hash)) throw CommandError(kProjectDeleted);
  const auto [stored, wanted, default_name] = naming_of(hash, name);

  // Loaded strictly before anything moves: a settings file that cannot be read fails the
  // rename while the folder is still where it was.
  load_settings_strict();

  // Where the folder step does not run, the recorded folder stays what it was.
  FolderOutcome outcome{"", false, kBusyNote};
  bool keeps_previous = true;
  // Held until the settings name the folder: a job of another process waits for it before it
  // reads which folder is the project's.
  std::optional<FileLock> claim;
  // No engine job starts while the folder moves; the run state itself is not kept locked, so
  // a cancel or the exit is answered meanwhile.
  if (std::optional<RunState::Hold> hold = run_state.hold_jobs()) {
    [&] {
      // A job of any process making things in the project's folder keeps it as it is.
      if (lock) {
        if (auto claimed = claim_project_folder(hash, lock_error))
          claim.emplace(std::move(*claimed));
        else if (lock_error.empty())
          return;
      }
      // An interrupted rename is settled first, so that the folder starts from where it is.
      if (!claim || !settle_interrupted_rename(hash)) {
        outcome.note = kNotRenamedNote;
      } else if (!wanted) {
        outcome.note =
            stored.empty() ? std::nullopt : std::optional<std::string>(kNoFolderNameNote);
      } else {
        outcome = place_project_folder(hash, stored, *wanted, before_move);
        keeps_previous = false;
      }
    }();
  }
  if (keeps_previous) {
    std::map<std::string, ProjectName> named = load_project_names();
    if (auto it = named.find(hash); it != named.end()) outcome.folder = it->second.folder;
  }

  change_settings([&](Settings& settings) {
    record_project_name(settings.project_names, hash, stored, outcome.folder, wanted);
  });
  // The settings name the new folder: the rename is complete.
  if (outcome.moved) drop_journal(hash);
  return {stored.empty() ? default_name : stored, outcome.moved, outcome.note};
}

void bring_folder_to_its_name(RunState& run_state, const std::string& hash) {
  if (!is_file_hash(hash)) return;
  const std::map<std::string, ProjectName> named = load_project_names();
  const auto recorded = named.find(hash);
  if (recorded == named.end() || recorded->second.folder.empty()) return;
  try {
    // A name stored is never the project's default (that is stored as none), so only the default
    // needs the library read: every run of a renamed project starts without it.
    const std::string& name = recorded->second.name;
    const std::string display = display_of(name);
    const std::optional<std::string> wanted =
        display.empty() ? naming_of(hash, name).wanted : folder_safe_name(display);
    if (!wanted || *wanted == recorded->second.folder) return;
    // Only a folder that is there now, and that a rename would give another name: one numbered
    // beside another folder of the name stays as it is.
    const std::optional<fs::path> output = resolved_path(resolve_output_dir());
    if (!output) return;
    const std::optional<fs::path> folder = resolved_path(*output / recorded->second.folder);
    std::error_code ec;
    if (!folder || !fs::is_directory(fs::symlink_status(*folder, ec))) return;
    if (find_free_folder_name(*output, *wanted, folder) == *output / recorded->second.folder)
      return;
    rename_project(run_state, hash, recorded->second.name);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "could not give a project's folder its name: %s\n", e.what());
  }
}

}  // namespace tovu::library
