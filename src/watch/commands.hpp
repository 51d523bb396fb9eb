#pragma once
#include "command/dispatcher.hpp"

namespace tovu {
// watch_state, set_watch_folder, watch_folder_refusal, watch_scan, watch_done.
void register_watch_commands(Dispatcher& dispatcher);
}  // namespace tovu
