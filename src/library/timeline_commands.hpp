#pragma once
#include "command/dispatcher.hpp"

namespace tovu {
// timeline.
void register_timeline_commands(Dispatcher& dispatcher);
}  // namespace tovu
