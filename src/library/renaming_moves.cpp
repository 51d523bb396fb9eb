#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "command/command.hpp"
#include "lib/opened_folder.hpp"
#include "library/renaming_steps.hpp"
#include "library/stored_paths.hpp"
#include "naming/rename_journal.hpp"

namespace tovu::library {
namespace {

namespace fs = std::filesystem;

// Runs the moves in order; on a failure undoes the done ones in reverse and gives the error.
std::optional<std::error_code> run_moves(const std::vector<Move>& moves, size_t& done) {
  for (done = 0; done < moves.size(); ++done) {
    const Move& move = moves[done];
    if (int error = move_entry(move.from_folder, move.from_name, move.to_folder, move.to_name)) {
      std::error_code ec(error, std::system_category());
      std::fprintf(stderr, "could not rename %s to %s: %s\n", text_of(move.from).c_str(),
                   text_of(move.to).c_str(), ec.message().c_str());
      return ec;
    }
  }
  return std::nullopt;
}

void undo_moves(const std::vector<Move>& moves, size_t done) {
  while (done > 0) {
    const Move& move = moves[--done];
    if (int error = move_entry(move.to_folder, move.to_name, move.from_folder, move.from_name))
      std::fprintf(stderr, "could not put %s back: %s\n", text_of(move.from).c_str(),
                   std::system_category().message(error).c_str());
  }
}

}  // namespace

std::optional<Place> open_place(const fs::path& path) {
  std::error_code ec;
  UniqueFd fd = open_folder_walked(path, FollowLinks::WhereHeld, ec);
  if (!fd) return std::nullopt;
  return Place{path, std::move(fd)};
}

// Whether what a rename moves in the place is the user's: the folder held open is the user's
// own (users_own_folder). In another account's folder a look-alike of the project's files is
// not moved.
bool closed(const Place& place) {
  struct stat status {};
  return ::fstat(place.fd.get(), &status) == 0 && users_own_folder(place.fd.get(), status);
}

// The system's words for a failed step; a file or folder that changed after it was looked at
// says so.
std::string reason_of(const std::error_code& ec) {
  if (ec.category() == std::system_category() && ec.value() == ESTALE)
    return "it was changed after Tovu looked at it";
  return ec.message();
}

bool in_use(const std::error_code& ec) {
  return ec == std::errc::device_or_resource_busy || ec == std::errc::text_file_busy;
}

// Removes the journal of a rename that is complete or undone; a failure only goes to standard
// error (the next start settles the journal, changing nothing).
void drop_journal(const std::string& file_hash) {
  if (auto failure = remove_rename_journal(file_hash))
    std::fprintf(stderr, "could not remove a rename journal: %s\n", failure->c_str());
}

// A rename of `from` to `to` inside the opened place.
Move move_in(const Place& place, const std::string& from, const std::string& to) {
  return {place.path / from, place.path / to, place.fd.get(), from, place.fd.get(), to};
}

// The journal, then the moves, then the clips files, then the database in one transaction;
// every step undone when a later one fails, and the journal removed once all is done or
// undone. `failed` turns a move's error into the sentence.
void move_with_stored_paths(const EngineDb& db, const std::string& hash,
                            const std::vector<Move>& moves, const PathRewrites& rewrites,
                            std::string (*failed)(const std::error_code&),
                            const std::function<void()>& before_moves,
                            const std::function<bool(bool moved)>& in_place) {
  RenameJournal journal{hash, {}, rewrites, std::nullopt};
  for (const Move& move : moves) journal.moves.push_back({text_of(move.from), text_of(move.to)});
  if (auto failure = write_rename_journal(journal))
    throw CommandError("Couldn't rename it. (" + *failure + ")");
  if (before_moves) before_moves();
  // The folders must still be where the stored paths say, before the moves and after them:
  // one moved away meanwhile, or swapped for a link, fails the rename and nothing stays moved.
  const std::error_code changed(ESTALE, std::system_category());
  if (!in_place(false)) {
    drop_journal(hash);
    throw CommandError(failed(changed));
  }
  size_t done = 0;
  std::optional<std::error_code> ec = run_moves(moves, done);
  if (!ec && !in_place(true)) ec = changed;
  if (ec) {
    undo_moves(moves, done);
    drop_journal(hash);
    throw CommandError(failed(*ec));
  }
  SavedClipLists saved;
  try {
    saved = rewrite_clip_lists(clip_list_folders(), rewrites);
  } catch (const CommandError&) {
    undo_moves(moves, done);
    drop_journal(hash);
    throw;
  }
  if (auto error = rewrite_paths_in_database(db, rewrites)) {
    put_back_clip_lists(saved, rewrites);
    undo_moves(moves, done);
    drop_journal(hash);
    throw CommandError("Couldn't rename it. (" + *error + ")");
  }
  drop_journal(hash);
}

}  // namespace tovu::library
