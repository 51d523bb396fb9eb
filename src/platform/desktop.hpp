#pragma once
// The Linux desktop: xdg-open for the "open" verb, the file manager's ShowItems over D-Bus
// for revealing a file, and the desktop portal's colour scheme for the taskbar's theme.
#include <memory>

#include "command/desktop.hpp"

namespace tovu {

std::shared_ptr<Desktop> system_desktop();

}  // namespace tovu
