#include "library/interrupted_renames.hpp"

#include <cstdio>
#include <system_error>

#include "command/command.hpp"
#include "folders/app_db.hpp"
#include "lib/files.hpp"
#include "lib/paths.hpp"
#include "lib/text.hpp"
#include "library/stored_paths.hpp"
#include "settings/settings_file.hpp"

namespace tovu::library {
namespace {

namespace fs = std::filesystem;

bool present(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

std::string text_of(const fs::path& path) { return utf8_lossy(path.native()); }

// Makes the moves not yet made, in order. False, with nothing more moved, at the first one
// that can no longer be made: its source gone, or its target taken by something else.
bool finish_moves(const RenameJournal& journal) {
  for (const JournalMove& move : journal.moves) {
    const fs::path from(move.from), to(move.to);
    const bool source = present(from), target = present(to);
    if (!source && target) continue;
    if (source && target && resolved_path(from) == resolved_path(to)) continue;
    if (!source || target) return false;
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) {
      std::fprintf(stderr, "could not rename %s to %s: %s\n", move.from.c_str(), move.to.c_str(),
                   ec.message().c_str());
      return false;
    }
  }
  return true;
}

// Puts back, in reverse, every move that was made. False when one could not be put back.
bool undo_moves(const RenameJournal& journal) {
  bool all = true;
  for (auto move = journal.moves.rbegin(); move != journal.moves.rend(); ++move) {
    const fs::path from(move->from), to(move->to);
    if (present(from) || !present(to)) continue;
    std::error_code ec;
    fs::rename(to, from, ec);
    if (ec) {
      std::fprintf(stderr, "could not put %s back: %s\n", move->from.c_str(),
                   ec.message().c_str());
      all = false;
    }
  }
  return all;
}

// Every stored text of the clips files and the database that the rewrites name; each step
// leaves alone what is already rewritten, so running it again changes nothing.
bool rewrite_stored_paths(const PathRewrites& rewrites) {
  if (rewrites.empty()) return true;
  try {
    rewrite_clip_lists(clip_list_folders(), rewrites);
  } catch (const CommandError& e) {
    std::fprintf(stderr, "could not update the clip lists: %s\n", e.what());
    return false;
  }
  AppDb opened = open_app_db();
  if (auto* error = std::get_if<std::string>(&opened)) {
    std::fprintf(stderr, "could not open the database to settle a rename: %s\n", error->c_str());
    return false;
  }
  if (auto* db = std::get_if<EngineDb>(&opened)) {
    if (auto error = rewrite_paths_in_database(*db, rewrites)) {
      std::fprintf(stderr, "could not update the database: %s\n", error->c_str());
      return false;
    }
  }
  return true;
}

PathRewrites reversed(const PathRewrites& rewrites) {
  PathRewrites back;
  for (const auto& [from, to] : rewrites) back.emplace(to, from);
  return back;
}

}  // namespace

void record_project_name(std::map<std::string, ProjectName>& names, const std::string& file_hash,
                         const std::string& name, std::string folder,
                         const std::optional<std::string>& wanted) {
  if (name.empty() && wanted && folder == *wanted) folder.clear();
  if (name.empty() && folder.empty())
    names.erase(file_hash);
  else
    names[file_hash] = ProjectName{name, folder};
}

bool settle_interrupted_rename(const std::string& file_hash) {
  ReadJournal read = read_rename_journal(file_hash);
  if (read.unreadable) {
    // Written whole before anything moved: a torn one stands for a rename that did nothing.
    std::fprintf(stderr, "a rename journal could not be read; nothing had moved by it\n");
    return !remove_rename_journal(file_hash);
  }
  if (!read.journal) return true;
  const RenameJournal& journal = *read.journal;

  const bool finished = finish_moves(journal);
  bool settled = finished || undo_moves(journal);
  if (settled)
    settled = rewrite_stored_paths(finished ? journal.rewrites : reversed(journal.rewrites));
  if (settled && journal.project_name && !journal.moves.empty()) {
    const JournalMove& folder_move = journal.moves.front();
    const fs::path folder(finished ? folder_move.to : folder_move.from);
    try {
      change_settings([&](Settings& settings) {
        record_project_name(settings.project_names, file_hash, journal.project_name->name,
                            text_of(folder.filename()), journal.project_name->wanted);
      });
    } catch (const CommandError& e) {
      std::fprintf(stderr, "could not record the project's folder: %s\n", e.what());
      settled = false;
    }
  }
  if (!settled) return false;
  if (auto failure = remove_rename_journal(file_hash)) {
    std::fprintf(stderr, "could not remove a rename journal: %s\n", failure->c_str());
    return false;
  }
  return true;
}

void settle_interrupted_renames() {
  // A journal half-written by a killed process: its rename had not moved anything yet.
  remove_stale_temporary_files(rename_journal_folder());
  for (const std::string& file_hash : pending_rename_journals()) {
    std::string error;
    // A lock someone holds is a rename in progress, not an interrupted one.
    std::optional<FileLock> lock = lock_project_renames(file_hash, false, error);
    if (!lock) continue;
    settle_interrupted_rename(file_hash);
  }
}

}  // namespace tovu::library
