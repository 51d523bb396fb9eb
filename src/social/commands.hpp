#pragma once
#include "command/dispatcher.hpp"

namespace tovu {

// Connected social platform accounts.
void register_social_commands(Dispatcher& dispatcher);

}  // namespace tovu
