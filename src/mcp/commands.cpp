/*
 * Adds two Task commands that pass the call's app on; mcp_setup's result is handed back, while
 * connect_claude_desktop answers with no value.
 */
#include "mcp/commands.hpp"

#include "command/app.hpp"
#include "command/declare.hpp"
#include "mcp/claude_link.hpp"

namespace tovu {

void register_mcp_commands(Dispatcher& dispatcher) {
  dispatcher.add(
      command("mcp_setup", Runs::Task, [](CallContext& call) { return mcp_setup(call.app); }));
  dispatcher.add(command("connect_claude_desktop", Runs::Task,
                         [](CallContext& call) { connect_claude_desktop(call.app); }));
}

}  // namespace tovu
