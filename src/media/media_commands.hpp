#pragma once
#include "lib/dispatcher.hpp"

namespace tovu {
// health (and, later, the probing and preview commands).
void register_media_commands(Dispatcher& dispatcher);
}  // namespace tovu
