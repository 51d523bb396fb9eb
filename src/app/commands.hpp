#pragma once
#include <string>

#include "command/dispatcher.hpp"

namespace tovu {
// Puts every command the app has into the table.
void register_all_commands(Dispatcher& dispatcher);
// What contract/commands.json holds: every command the app has, described by its
// declaration, as indented JSON text ending in a newline.
std::string describe_all_commands();
}  // namespace tovu
