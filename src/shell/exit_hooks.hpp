#pragma once
#include "lib/app.hpp"

namespace tovu::shell {

// Runs when the app is asked to exit and when it exits: stops a running engine job so no
// engine process outlives the window.
void stop_engine_job(App& app);

}  // namespace tovu::shell
