#pragma once
#include "command/dispatcher.hpp"

namespace tovu {
// settings, set_preferences, set_advanced, set_clip_style, set_brand_kits, set_project_kit,
// set_project_style, set_api_key, set_stock_key.
void register_settings_commands(Dispatcher& dispatcher);
}  // namespace tovu
