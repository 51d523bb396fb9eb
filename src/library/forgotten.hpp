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
// bound to the named parameter :forgotten of a statement that tests runs_above_watermark.
std::string build_forgotten_runs_json(const std::map<std::string, Forgotten>& forgotten);
std::string build_forgotten_runs_json();

// "<alias>.id > COALESCE((SELECT f.value FROM json_each(:forgotten) f WHERE f.key =
// <alias>.file_hash), 0)": the run of that alias lies above its video's watermark.
std::string runs_above_watermark(const std::string& alias);

// The same marks as a table (file_hash, runs_through), for a statement that reads the runs of
// many videos: joined once, where runs_above_watermark searches the marks again for every run.
inline constexpr const char* kForgottenMarks =
    "SELECT key AS file_hash, value AS runs_through FROM json_each(:forgotten)";
// "<run>.id > COALESCE(<marks>.runs_through, 0)": the run lies above its video's mark, with
// <marks> the row of kForgottenMarks joined on the run's file hash (none when it has no mark).
std::string run_above_mark(const std::string& run, const std::string& marks);

}  // namespace tovu::library
