#pragma once
#include "command/app.hpp"

namespace tovu {
// `tovu-desktop call <command> '<json object>'`: runs one command through the dispatcher
// with no window. Prints each event as "event <name> <json>", then the result as one line
// of JSON (exit 0), or the error sentence on stderr (exit 1).
int run_call_cli(App& app, int argc, char** argv);
}  // namespace tovu
