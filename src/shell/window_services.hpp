#pragma once
// The window's side of the commands that act on it.
#include "command/app.hpp"

namespace tovu::shell {

class MainWindow;

// The desktop as the window reaches it: `system`'s, but with the colour scheme read over
// Qt's own D-Bus connection.
std::shared_ptr<Desktop> window_desktop(std::shared_ptr<Desktop> system);

// Puts the window's operations into the app's services, and the desktop above.
void install_window_services(App& app, MainWindow& window);

}  // namespace tovu::shell
