#pragma once
// The names of project folders in the output folder: how a typed name shows, which
// subfolders make a folder a project's, and how a free folder name is found beside others.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "lib/sqlite.hpp"

namespace tovu {

// The same characters with each control character (below 32, or 127 to 159) as a space.
std::string clean_display_name(const std::string& name);

// True exactly for "Highlight cut", "Clips" and "Stills".
bool is_project_subfolder_name(const std::string& name);

// The runs watermarks that deleting a project leaves: a run of a video at or below its mark
// belongs to the deleted past of that project. As a table (file_hash, runs_through) read from
// the JSON object text {"<file hash>": runs_through, ...} bound to :forgotten.
inline constexpr const char* kForgottenMarks =
    "SELECT key AS file_hash, value AS runs_through FROM json_each(:forgotten)";
// "<run>.id > COALESCE(<marks>.runs_through, 0)": the run lies above its video's mark, with
// <marks> the row of kForgottenMarks joined on the run's file hash (none when it has no mark).
std::string run_above_mark(const std::string& run, const std::string& marks);

// The marks object text above as the settings' `forgotten` map in `settings_text` gives them
// ("{}" for text that is no settings file): for the engine, which reads the settings file.
std::string forgotten_marks_in_settings(const std::string& settings_text);

// What takes a project folder's name besides what is at that name on the drive, for the app
// that renames project folders and the engine that makes them alike: a live run of another
// video than `file_hash` (one above its video's mark in `marks`) whose output folder is
// `parent`/`name` (or the very folder there under another path, through a link), or a clip of
// another video saved there (its clips file in the work folder's `clips`), or either under the
// name as `parent` (opened) lists it on a drive that folds case.
bool named_by_another_project(const sql::Database& db, int parent_fd,
                              const std::filesystem::path& parent, const std::string& name,
                              const std::string& file_hash, const std::string& marks);

// The first of "wanted", "wanted (2)", "wanted (3)"... in `parent` at which nothing exists
// (links are not followed) and that `taken` (when given) leaves free, or that resolves to
// `own`, the caller's own folder, also under another spelling on a drive that folds case.
std::filesystem::path find_free_folder_name(
    const std::filesystem::path& parent, const std::string& wanted,
    const std::optional<std::filesystem::path>& own,
    const std::function<bool(const std::string& name)>& taken = {});

// The extension given, or "mp4" for none.
std::string default_extension(const std::optional<std::string>& extension);

}  // namespace tovu
