#pragma once
// The window's side of the commands that act on it.
#include "command/app.hpp"

namespace tovu::shell {

class MainWindow;

// Puts the window's operations into the app's services.
void install_window_services(App& app, MainWindow& window);

}  // namespace tovu::shell
