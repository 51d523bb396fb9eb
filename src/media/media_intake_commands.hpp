#pragma once
#include "lib/dispatcher.hpp"

namespace tovu {
// probe_video, media and growing_preview.
void register_media_intake_commands(Dispatcher& dispatcher);
}  // namespace tovu
