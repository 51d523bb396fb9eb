#pragma once
#include <future>

#include "command/app.hpp"

namespace tovu {
// Before anything else: adopts a legacy work folder once, then resolves the work folder
// and exports it as TOVU_WORK_DIR for this process and every child, and removes the
// temporary files that killed processes left in it and settles the renames they left half
// done (on a thread of its own, waited for a moment at most, so that a drive that has stopped
// answering holds up nothing). Exits on failure.
void prepare_process_environment();
// Places the services every command reaches: the credential store, the desktop and the
// empty run state, whose running job a signal to end the process stops first. Then brings
// settings.json up to date (settings_migrations.hpp), before any command reads it.
void place_app_services(App& app);
// Runs the window for the life of the process; the window's own start-up lives in the shell.
int run_window(int argc, char** argv);
// The setup step of the window's start-up, before the page can call anything: grants the
// interface's file protocol the output folder, the work folder's media folder and the
// logos, then settles what an earlier run left unfinished. Nothing here stops start-up: the
// output folder, which may be on a drive that has stopped answering, is looked at away from
// the caller's thread; the answer is ready once its grant is made (a caller need not wait).
std::shared_future<void> run_setup_step(App& app);
// Its steps, in that order.
std::shared_future<void> grant_setup_folders(App& app);
void grant_setup_logos(App& app);
void recover_unfinished_holds(App& app);
}  // namespace tovu
