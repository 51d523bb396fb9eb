#pragma once
#include "command/dispatcher.hpp"

namespace tovu {
// library, reel, reel_identity, note_opened, hide_recents, restore_recents.
void register_library_commands(Dispatcher& dispatcher);
}  // namespace tovu
