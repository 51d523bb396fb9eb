#pragma once
#include "command/dispatcher.hpp"

namespace tovu {

// The AI pass, the account, sign-in, pass status, problem reports and feedback.
void register_account_commands(Dispatcher& dispatcher);

}  // namespace tovu
