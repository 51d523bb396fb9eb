#pragma once
#include "command/dispatcher.hpp"

namespace tovu {
// The music library: music_tracks, add_music, remove_music (all in place).
void register_music_commands(Dispatcher& dispatcher);
}  // namespace tovu
