#pragma once
#include "lib/dispatcher.hpp"

namespace tovu {
// cancel_run and pipeline_available (and, later, the engine commands).
void register_run_commands(Dispatcher& dispatcher);
}  // namespace tovu
