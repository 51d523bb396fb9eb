#pragma once
// Everything the engine has made across all videos: each run that wrote a highlight cut or a
// still, newest first, with what the interface shows of it. Runs a project deletion left
// behind are listed all the same, flagged `forgotten`.
#include <cstdint>
#include <optional>

#include "command/grants.hpp"
#include "folders/app_db.hpp"
#include "lib/json.hpp"

namespace tovu::library {

// Which of the runs: all of them by default, or a page of the newest, so that a large library
// shows its newest at once and reads the rest a page at a time.
struct CutsPage {
  std::optional<uint32_t> limit;      // at most this many runs
  std::optional<int64_t> before_run;  // only runs older than this one (a lower id)
};

// The list; `runs_marks` is build_forgotten_runs_json's text. Each cut and poster is granted
// to `grants` when given. Throws sql::Error in the database's words.
Json cuts_made(const EngineDb& db, const std::string& runs_marks, FileGrants* grants,
               const CutsPage& page = {});

}  // namespace tovu::library
