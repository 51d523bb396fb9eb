#pragma once
// The output folder, where highlights, clips and stills are written. Resolved afresh on every
// call; nothing here creates it.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovu {

// TOVU_OUTPUT_DIR when not blank; else the setting output_dir when not blank; else Tovu in
// the user's XDG Videos folder; else ~/Videos/Tovu; else the work folder's "out".
std::filesystem::path resolve_output_dir();

// The user's XDG Videos folder as $XDG_CONFIG_HOME/user-dirs.dirs names it (XDG_VIDEOS_DIR,
// "$HOME/..." or an absolute path); none when the file does not name one, names a relative
// path or the home folder itself (which means the folder is switched off), or has no parent.
std::optional<std::filesystem::path> xdg_videos_dir();

// Whether a folder may serve as the output folder, judged by the path it leads to (links,
// "." and ".." resolved; a part that does not exist yet taken as written): at least two levels
// below its drive root ("/", or the mount point of a removable volume under /media/USER,
// /run/media/USER or /mnt), not the home folder, and a folder when it exists (a file or a
// device is not). The folder need not exist.
bool is_own_folder(const std::string& path);

// The non-empty components of a path as written, after its root.
std::vector<std::string> path_components(const std::string& path);

}  // namespace tovu
