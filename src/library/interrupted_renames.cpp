#include "library/interrupted_renames.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "command/command.hpp"
#include "folders/app_db.hpp"
#include "folders/work_dir.hpp"
#include "lib/files.hpp"
#include "lib/opened_folder.hpp"
#include "lib/paths.hpp"
#include "lib/text.hpp"
#include "library/stored_paths.hpp"
#include "settings/output_dir.hpp"
#include "settings/settings_file.hpp"

namespace tovu::library {
namespace {

namespace fs = std::filesystem;

std::string text_of(const fs::path& path) { return utf8_lossy(path.native()); }

// One name a journal records, found once: its folder reached by the walk (the user's own links
// followed, no other), and what the name holds in it. The move is then made between the opened
// folders, so a folder on the way swapped for a link since changes nothing.
struct Spot {
  std::optional<FoundEntry> entry;
  std::optional<struct stat> status;  // none: nothing there, or its folder could not be opened
  std::error_code error;
};

Spot look_at(const std::string& path) {
  Spot spot;
  spot.entry = find_entry_walked(fs::path(path), spot.error);
  if (spot.entry) spot.status = entry_status(spot.entry->folder.get(), spot.entry->name, spot.error);
  return spot;
}

// What a rename moves: a file or folder of this user's, never a link. Another account's entry
// under a recorded name was not made by Tovu, and stays where it is.
bool ours(const Spot& spot) {
  return spot.status && !S_ISLNK(spot.status->st_mode) &&
         users_own(spot.entry->folder.get(), *spot.status);
}

// Moves what was found at `from` to `to`, only if it is still that; 0 or the errno.
int move_found(const Spot& from, const Spot& to) {
  if (!to.entry) return to.error.value() ? to.error.value() : ENOENT;
  return move_entry(from.entry->folder.get(), from.entry->name, to.entry->folder.get(),
                    to.entry->name, identity_of(*from.status));
}

// Makes the moves not yet made, in order. False, with nothing more moved, at the first one
// that can no longer be made: its source gone or not the user's, or its target taken by
// something else.
bool finish_moves(const RenameJournal& journal) {
  for (const JournalMove& move : journal.moves) {
    const Spot source = look_at(move.from), target = look_at(move.to);
    if (!source.status && ours(target)) continue;
    if (ours(source) && target.status &&
        identity_of(*source.status) == identity_of(*target.status))
      continue;
    if (!ours(source) || target.status) return false;
    if (int error = move_found(source, target)) {
      std::fprintf(stderr, "could not rename %s to %s: %s\n", move.from.c_str(), move.to.c_str(),
                   std::system_category().message(error).c_str());
      return false;
    }
  }
  return true;
}

// Puts back, in reverse, every move that was made. False when one could not be put back.
bool undo_moves(const RenameJournal& journal) {
  bool all = true;
  for (auto move = journal.moves.rbegin(); move != journal.moves.rend(); ++move) {
    const Spot from = look_at(move->from), to = look_at(move->to);
    if (from.status || !ours(to)) continue;
    if (int error = move_found(to, from)) {
      std::fprintf(stderr, "could not put %s back: %s\n", move->from.c_str(),
                   std::system_category().message(error).c_str());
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
  // On a drive that is not plugged in nothing the journal names can be looked at: whether its
  // moves were made cannot be told, so the journal waits for the drive, and nothing is changed.
  for (const JournalMove& move : journal.moves) {
    if (unplugged_drive(fs::path(move.from)) || unplugged_drive(fs::path(move.to))) {
      std::fprintf(stderr, "a rename waits for its drive to be plugged in again\n");
      return false;
    }
  }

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
  for (const std::string& file_hash : pending_rename_journals()) {
    std::string error;
    // A lock someone holds is a rename in progress, not an interrupted one.
    std::optional<FileLock> lock = lock_project_renames(file_hash, false, error);
    if (!lock) continue;
    // Nor is the folder of a job that makes things in it moved: the next rename settles it.
    std::optional<FileLock> claim = claim_project_folder(file_hash, error);
    if (!claim) continue;
    settle_interrupted_rename(file_hash);
  }
}

}  // namespace tovu::library
