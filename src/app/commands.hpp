#pragma once
#include "command/dispatcher.hpp"

namespace tovu {
// Puts every command the app has into the table.
void register_all_commands(Dispatcher& dispatcher);
}  // namespace tovu
