#pragma once
// Everything the engine has made across all videos: each run that wrote a highlight cut or a
// still, newest first, with what the interface shows of it. Runs a project deletion left
// behind are listed all the same, flagged `forgotten`.
#include "command/grants.hpp"
#include "folders/app_db.hpp"
#include "lib/json.hpp"

namespace tovu::library {

// The list; `runs_marks` is build_forgotten_runs_json's text. Each cut and poster is granted
// to `grants` when given. Throws sql::Error in the database's words.
Json cuts_made(const EngineDb& db, const std::string& runs_marks, FileGrants* grants);

}  // namespace tovu::library
