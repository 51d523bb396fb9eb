#pragma once
// The fence of a source video: an optional start and an optional end of the footage worth
// looking at, one row of `source_ranges` per file hash (the engine makes that table).
#include <optional>
#include <string>

namespace tovu::cuts {

// Sets the fence from the bounds that are given and finite, replacing any earlier one whole;
// with neither bound, removes it. Failures are CommandError.
void set_source_range(const std::string& file_hash, std::optional<double> start_s,
                      std::optional<double> end_s);

}  // namespace tovu::cuts
