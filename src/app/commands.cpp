#include "app/commands.hpp"

// Each domain adds its commands here.

namespace tovu {

void register_all_commands(Dispatcher& dispatcher) {
  (void)dispatcher;
}

}  // namespace tovu
