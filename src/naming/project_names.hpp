#pragma once
// The names of project folders in the output folder: how a typed name shows, which
// subfolders make a folder a project's, and how a free folder name is found beside others.
#include <filesystem>
#include <optional>
#include <string>

namespace tovu {

// The same characters with each control character (below 32, or 127 to 159) as a space.
std::string clean_display_name(const std::string& name);

// True exactly for "Highlight cut", "Clips" and "Stills".
bool is_project_subfolder_name(const std::string& name);

// The first of "wanted", "wanted (2)", "wanted (3)"... in `parent` at which nothing exists
// (links are not followed), or that resolves to `own`, the caller's own folder, also under
// another spelling on a drive that folds case.
std::filesystem::path find_free_folder_name(const std::filesystem::path& parent,
                                            const std::string& wanted,
                                            const std::optional<std::filesystem::path>& own);

// The extension given, or "mp4" for none.
std::string default_extension(const std::optional<std::string>& extension);

}  // namespace tovu
