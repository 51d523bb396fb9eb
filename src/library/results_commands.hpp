#pragma once
#include "command/dispatcher.hpp"

namespace tovu {
// results, cuts_made.
void register_results_commands(Dispatcher& dispatcher);
}  // namespace tovu
