#pragma once
// What one run of a project made and how it stands now: the run, its moments and stills in
// project time, and the run's figures.
#include <cstdint>
#include <optional>
#include <string>

#include "command/grants.hpp"
#include "folders/app_db.hpp"
#include "lib/json.hpp"

namespace tovu::library {

// The newest run of the project above its deletion watermark, or `run_id` when it belongs to
// the project. Throws sql::Error in the database's words; the cut file and the stills are
// granted to `grants` when given.
Json project_results(const EngineDb& db, const std::string& file_hash,
                     std::optional<int64_t> run_id, int64_t runs_watermark, FileGrants* grants);

}  // namespace tovu::library
