#pragma once
// The small commands that reach the desktop around the app: window_ready, reveal,
// open_known_page, about_this_tovu, taskbar_light, set_window_icons, set_dock_icon.
#include <optional>
#include <string>

#include "command/dispatcher.hpp"

namespace tovu {

void register_desktop_commands(Dispatcher& dispatcher);

// The address of a known page by its exact name; none for any other name.
std::optional<std::string> known_page_address(const std::string& which);

struct App;
// Opens the address in the browser; the sentence for a failure, or none.
std::optional<std::string> browser_open_error(App& app, const std::string& url);

}  // namespace tovu
