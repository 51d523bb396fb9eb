#pragma once
#include "lib/dispatcher.hpp"

namespace tovu {
// cache_size and clear_cache.
void register_cache_commands(Dispatcher& dispatcher);
}  // namespace tovu
