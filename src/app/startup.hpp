#pragma once

namespace tovu {
// Start-up steps 1 and 2: adopts a legacy work folder once, then resolves the work folder
// and exports it as TOVU_WORK_DIR for this process and every child. Exits on failure.
void prepare_process_environment();
// Runs the window for the life of the process; the window's own start-up lives in the shell.
int run_window(int argc, char** argv);
}  // namespace tovu
