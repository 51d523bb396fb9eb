#pragma once
// The steps of renaming, shared by the files that make it up: a project's folder moved to its
// new name with every stored path under it (renaming_project_folder.cpp), a cut renamed with its
// sidecar files and stills or its run's own folder (renaming_cuts.cpp), and the moves made in
// opened folders with the journal and the stored paths that follow them (renaming_moves.cpp).
// renaming.cpp runs the commands.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "folders/app_db.hpp"
#include "lib/text.hpp"
#include "lib/unique_fd.hpp"
#include "library/stored_paths.hpp"

namespace tovu::library {

inline std::string text_of(const std::filesystem::path& path) {
  return one_line(path.native());
}
inline std::string name_of(const std::filesystem::path& path) {
  return text_of(path.filename());
}

// What the folder step decided: the folder name to record, whether it moved, and why not.
struct FolderOutcome {
  std::string folder;
  bool moved = false;
  std::optional<std::string> note;
};

inline constexpr const char* kNotRenamedNote = "The name is saved; the folder couldn't be renamed.";

// A folder opened once; every look and move in it is made relative to it.
struct Place {
  std::filesystem::path path;
  UniqueFd fd;
};

// The folder `path` names, opened by the walk; none when it cannot be.
std::optional<Place> open_place(const std::filesystem::path& path);
// Whether what a rename moves in the place is the user's.
bool closed(const Place& place);

// The system's words for a failed step, and whether it failed because the file is open.
std::string reason_of(const std::error_code& ec);
bool in_use(const std::error_code& ec);

// Removes the journal of a rename that is complete or undone.
void drop_journal(const std::string& file_hash);

// One rename within opened folders; `from` and `to` are the paths the journal and the
// stored paths name.
struct Move {
  std::filesystem::path from;
  std::filesystem::path to;
  int from_folder = -1;
  std::string from_name;
  int to_folder = -1;
  std::string to_name;
};

// A rename of `from` to `to` inside the opened place.
Move move_in(const Place& place, const std::string& from, const std::string& to);

// The journal, then the moves, then the clips files, then the database; every step undone when
// a later one fails. `failed` turns a move's error into the sentence; `in_place` tells whether
// the folders are still where the stored paths say, before the moves (false) and after them.
void move_with_stored_paths(const EngineDb& db, const std::string& hash,
                            const std::vector<Move>& moves, const PathRewrites& rewrites,
                            std::string (*failed)(const std::error_code&),
                            const std::function<void()>& before_moves,
                            const std::function<bool(bool moved)>& in_place);

// Where the project's things are, and whether and where its folder moves.
FolderOutcome place_project_folder(const std::string& hash, const std::string& stored,
                                   const std::string& wanted,
                                   const std::function<void()>& before_move);

// A highlight cut in its project's folder, renamed with its sidecar files and the run's own
// stills; answers the cut's new stored path.
std::string rename_in_project(const EngineDb& db, const std::string& hash, int64_t run,
                              const std::string& cut_text, const std::string& base,
                              const std::function<void()>& before_moves);
// A cut lying directly in its run's own folder: the folder takes the name.
std::string rename_in_run_folder(const EngineDb& db, const std::string& hash,
                                 const std::string& cut_text,
                                 const std::optional<std::string>& folder_text,
                                 const std::string& base,
                                 const std::function<void()>& before_moves);

}  // namespace tovu::library
