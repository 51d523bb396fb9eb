#pragma once
// The runs watermarks that deleting a project leaves in the settings: a listing keeps a run
// only when its id is above the mark of its file hash (0 for a hash without one).
#include <cstdint>
#include <string>

namespace tovu::library {

// The `runs_through` of the file hash, 0 when it has no record.
int64_t forgotten_runs_mark(const std::string& file_hash);

// Every runs watermark as a JSON object text, file hash to `runs_through`, keys ascending;
// "{}" when there is none. Bound to `:forgotten` of statements that test kAboveForgotten.
std::string build_forgotten_runs_json();

// True for a row of `runs` aliased `r` that lies above its project's watermark.
inline constexpr const char* kAboveForgotten =
    "r.id > COALESCE((SELECT f.value FROM json_each(:forgotten) f WHERE f.key = r.file_hash), 0)";

}  // namespace tovu::library
