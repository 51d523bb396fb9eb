#pragma once
#include "command/dispatcher.hpp"

namespace tovu {
// proposals, pending_proposals, set_verdict, clear_verdict, agreement, judge_sets.
void register_sets_commands(Dispatcher& dispatcher);
}  // namespace tovu
