#include "app/commands.hpp"

// Each domain adds its commands here.

namespace tovu {

void register_settings_commands(Dispatcher& dispatcher);
void register_watch_commands(Dispatcher& dispatcher);
void register_all_commands(Dispatcher& dispatcher) {
  (void)dispatcher;
  register_settings_commands(dispatcher);
  register_watch_commands(dispatcher);
}

}  // namespace tovu
