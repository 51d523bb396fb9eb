#include "shell/exit_hooks.hpp"

namespace tovu::shell {

void stop_engine_job(App& app) {
  // The engine runner's RunState joins App with a stop function; until it does, no engine
  // job can be running here and there is nothing to stop.
  (void)app;
}

}  // namespace tovu::shell
