#pragma once
// The runs watermarks that deleting a project leaves in the settings (`forgotten`): a run of a
// video at or below its mark belongs to the deleted past of that project.
#include <cstdint>
#include <map>
#include <string>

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

// The marks as a table (file_hash, runs_through), joined once by a statement that reads the
// runs of many videos (searching the marks again for every run costs runs times marks).
inline constexpr const char* kForgottenMarks =
    "SELECT key AS file_hash, value AS runs_through FROM json_each(:forgotten)";
// "<run>.id > COALESCE(<marks>.runs_through, 0)": the run lies above its video's mark, with
// <marks> the row of kForgottenMarks joined on the run's file hash (none when it has no mark).
std::string run_above_mark(const std::string& run, const std::string& marks);

}  // namespace tovu::library
