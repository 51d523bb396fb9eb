#pragma once
// Path rules shared by every command: what counts as absolute, whether a path's volume is
// present, the canonical alias used for grants, whether a path lies inside a folder, and the
// check of source paths.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovu {

namespace fs = std::filesystem;

// Absolute means it begins with "/"; the file system is not consulted.
bool is_absolute_path(const std::string& path);

// The path's volume root: its mount point when it lies under /media/USER/X,
// /run/media/USER/X or /mnt/X, else its first component ("/home" for "/home/ann/v").
fs::path volume_root(const fs::path& path);
// True when the volume root of an absolute path can be looked at (an unplugged disk cannot).
bool volume_root_exists(const fs::path& path);

// The canonical form of the path (links resolved), found by resolving the nearest existing
// ancestor and appending the parts below it; none when nothing resolves or nothing changes.
std::optional<fs::path> canonical_alias(const fs::path& path);

// The path as the file system leads to it: links, "." and ".." resolved, a part that does not
// exist yet appended to its nearest existing folder, in normal form. None when it cannot be
// resolved (a part of it is a file, or a folder on the way cannot be looked at).
std::optional<fs::path> resolved_path(const fs::path& path);

// The components of a path without the empty ones of repeated or trailing separators.
std::vector<std::filesystem::path> components(const std::filesystem::path& path);

// True when `path` is `folder` or lies below it, comparing whole components as written:
// "/a/bc" is not inside "/a/b", and repeated or trailing separators do not count. Nothing is
// resolved ("." and ".." compare like names); an empty folder holds nothing.
bool is_within_lexically(const fs::path& path, const fs::path& folder);

// The part of `path` below `folder` ("." for the folder itself), both taken in canonical form
// first: links, "." and ".." resolved, a part that does not exist yet appended to its nearest
// existing folder. So a link inside the folder that leads out of it is outside, and so is a
// path that climbs out with "..". None when it is not inside, or either cannot be resolved.
std::optional<fs::path> path_below(const fs::path& path, const fs::path& folder);
// True when path_below finds the path inside the folder.
bool is_within(const fs::path& path, const fs::path& folder);

// Passes when every path is absolute; otherwise the sentence for the first that is not.
std::optional<std::string> check_source_paths(const std::vector<std::string>& paths);
// "“{path}” isn't a file Tovu can open.": said of a path that is no file Tovu may read.
std::string cannot_open_text(const std::string& path);

}  // namespace tovu
