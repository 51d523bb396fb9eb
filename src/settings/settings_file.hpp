#pragma once
// settings.json in the work folder: reading it (leniently for commands that only read,
// strictly for commands that will save) and writing the whole record back. Both loaders map
// the values of earlier versions in memory (settings_migrations.hpp); reading never writes.
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "settings/records.hpp"

namespace tovu {

// The work folder (resolved afresh) joined with "settings.json".
std::filesystem::path settings_path();

// A document that is not a valid settings.json; what() describes the fault.
struct SettingsParseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Reads the bytes of a settings.json document. A repeated key inside a
// record, a wrong type, a byte-order mark or anything after the object is refused.
Settings parse_settings(std::string_view bytes);
// The exact text save_settings writes: two-space indentation, keys in declaration order, no
// line break after the closing brace.
std::string settings_text(const Settings& settings);

// Never fails: a missing or unreadable file gives default_settings().
Settings load_settings();
// For a command that will save: a missing file gives default_settings(); any other failure
// throws CommandError with the sentence for the user.
Settings load_settings_strict();
// Writes the whole record atomically (a temporary file beside it, then a rename), readable by
// the user only, creating missing folders (0700). Throws CommandError with the system's text.
void save_settings(const Settings& settings);

// Loads strictly, lets `change` edit the record, and saves it, all under one lock that holds
// across threads and processes (settings.json.lock beside the file), so two writers never
// drop each other's change. `change` may throw CommandError to give up
// without saving; it must not call change_settings itself. Returns the record as saved.
Settings change_settings(const std::function<void(Settings&)>& change);
// As change_settings, but saves only when `change` answers true (it changed something);
// gives whether it saved.
bool change_settings_if(const std::function<bool(Settings&)>& change);

// The `forgotten` and `project_names` maps of the leniently loaded settings.
std::map<std::string, Forgotten> load_forgotten_map();
std::map<std::string, ProjectName> load_project_names();

// Creates the folder and any missing folder above it, each new one readable by the user only.
void create_private_folders(const std::filesystem::path& folder, std::error_code& error);

}  // namespace tovu
