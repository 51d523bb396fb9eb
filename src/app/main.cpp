/*
 * Chooses what the process does from its first argument, matched exactly, and returns the chosen
 * function's status as the exit code; with no argument, or one that matches nothing here, it runs
 * the window.
 */
#include <cstdio>
#include <cstring>

#include "app/call_cli.hpp"
#include "app/commands.hpp"
#include "app/startup.hpp"
#include "command/app.hpp"
#include "command/run_state.hpp"
#include "command/stopped_jobs.hpp"
#include "update/updater.hpp"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "call") == 0) {
    tovu::prepare_process_environment();
    tovu::App app;
    app.grants = std::make_shared<tovu::AcceptAllGrants>();
    tovu::place_app_services(app);
    tovu::register_all_commands(app.dispatcher);
    // The status is kept aside, since the running job must be stopped and the stopped jobs handed
    // over before the process ends.
    int status = tovu::run_call_cli(app, argc, argv);
    app.run_state->stop_at_exit();
    tovu::hand_over_stopped_jobs();
    return status;
  }
  if (argc >= 2 && std::strcmp(argv[1], "clear-after-job") == 0) {
    return tovu::run_clear_after_job(argc, argv);
  }
  if (argc >= 2 && std::strcmp(argv[1], "read-update-feed") == 0) {
    return tovu::run_read_update_feed(argc, argv);
  }
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("tovu-desktop %s\n", TOVU_VERSION);
    return 0;
  }
  return tovu::run_window(argc, argv);
}
