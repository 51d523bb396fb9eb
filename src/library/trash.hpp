#pragma once
// The desktop's Trash in the user's data folder ($XDG_DATA_HOME/Trash), or on another drive that
// drive's own at its top folder, as desktops keep them: a path moves into its `files` folder
// under a free name, beside an `info/<name>.trashinfo` that records where it came from and
// when, so the desktop can list it and put it back.
#include <filesystem>
#include <optional>
#include <string>

#include "lib/opened_folder.hpp"

namespace tovu::library {

inline constexpr const char* kNoTrashOnDrive = "no Trash on that drive";

// "not moved ({system's words})": the note of a move the system refused with `error`.
std::string not_moved(int error);

// The Trash folder, none without a data folder.
std::optional<std::filesystem::path> trash_folder();

// "/a b/ü" as a Trash Path= value: every byte but the unreserved ones and "/" as %XX.
std::string trash_path_text(const std::string& absolute_path);

// Moves the file or folder that `path` (absolute) names into the Trash by renaming it. Its
// folder is found once without following a link on the way, and the entry is renamed from
// that open folder; when `expected` is given, only that very file moves (anything else found
// under the name, or swapped in meanwhile, stays where it is). None on success, else the note
// why not: kNoTrashOnDrive when the path lies on another drive than the user's Trash and no
// Trash can be made at that drive's top folder (".Trash/<uid>" or ".Trash-<uid>") for another
// cause than the drive being full or read-only, or not_moved(the system's error). Something swapped in meanwhile that arrived in the Trash and
// could not be put back stays there with its record (so the desktop can restore it), the note
// says so, and `stranded` (when given) is set. `pauses` as move_entry takes them.
std::optional<std::string> move_to_trash(const std::filesystem::path& path,
                                         const std::optional<FileIdentity>& expected = std::nullopt,
                                         bool* stranded = nullptr,
                                         const MovePauses* pauses = nullptr);

}  // namespace tovu::library
