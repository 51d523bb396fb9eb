#pragma once
// The runs watermarks that deleting a project leaves in the settings (`forgotten`): a run of a
// video at or below its mark belongs to the deleted past of that project.
#include <cstdint>
#include <map>
#include <string>

#include "naming/project_names.hpp"
#include "settings/records.hpp"

namespace tovu::library {

// `runs_through` of the video's record, 0 when it has none.
int64_t forgotten_runs_mark(const std::map<std::string, Forgotten>& forgotten,
                            const std::string& file_hash);
int64_t forgotten_runs_mark(const std::string& file_hash);

// The JSON object text {"<file hash>": runs_through, ...}, keys ascending; "{}" for none. It is
// bound to the named parameter :forgotten of a statement that joins kForgottenMarks.
std::string build_forgotten_runs_json(const std::map<std::string, Forgotten>& forgotten);
std::string build_forgotten_runs_json();

// The marks as a table (kForgottenMarks) and a run above its mark (run_above_mark) are
// naming's, which the engine shares.

}  // namespace tovu::library
