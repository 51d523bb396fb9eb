#pragma once
#include "command/dispatcher.hpp"

namespace tovu {
// The engine's commands: run_pipeline, propose_moments, restill, find_matches,
// detect_people, prepare_media, fetch_link, guess_kind, cancel_run, engine_job,
// pipeline_available.
void register_run_commands(Dispatcher& dispatcher);
}  // namespace tovu
