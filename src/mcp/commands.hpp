#pragma once
#include "command/dispatcher.hpp"

namespace tovu {

// The Claude Desktop link.
void register_mcp_commands(Dispatcher& dispatcher);

}  // namespace tovu
