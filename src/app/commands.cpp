#include "app/commands.hpp"

// Each domain adds its commands here.

namespace tovu {

void register_settings_commands(Dispatcher& dispatcher);
void register_watch_commands(Dispatcher& dispatcher);
void register_desktop_commands(Dispatcher& dispatcher);
void register_run_commands(Dispatcher& dispatcher);
void register_media_commands(Dispatcher& dispatcher);
void register_engine_commands(Dispatcher& dispatcher);
void register_cache_commands(Dispatcher& dispatcher);
void register_media_intake_commands(Dispatcher& dispatcher);

void register_all_commands(Dispatcher& dispatcher) {
  register_run_commands(dispatcher);
  register_media_commands(dispatcher);
  register_engine_commands(dispatcher);
  register_cache_commands(dispatcher);
  register_media_intake_commands(dispatcher);
  register_settings_commands(dispatcher);
  register_watch_commands(dispatcher);
  register_desktop_commands(dispatcher);
}

}  // namespace tovu
