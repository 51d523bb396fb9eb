#pragma once
#include "command/dispatcher.hpp"

namespace tovu {
// health, probe_video, media, growing_preview, cache_size and clear_cache.
void register_media_commands(Dispatcher& dispatcher);
}  // namespace tovu
