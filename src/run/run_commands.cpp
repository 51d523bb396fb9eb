/*
 * Registers two commands that ignore their arguments and answer in JSON: one cancels through the
 * app's run state and passes on its answer, the other looks for the engine and gives its path or
 * null.
 */
#include "run/run_commands.hpp"

#include "lib/app.hpp"
#include "lib/work_dir.hpp"
#include "run/engine_location.hpp"
#include "run/run_state.hpp"

namespace tovu {

void register_run_commands(Dispatcher& dispatcher) {
  dispatcher.add(
      CommandDef{"cancel_run", Runs::Task, {}, [](CallContext& call, const Args&) -> Reply {
                   return Json(run_state_of(call.app).cancel());
                 }});
  dispatcher.add(
      CommandDef{"pipeline_available", Runs::Task, {}, [](CallContext& call, const Args&) -> Reply {
                   auto engine = locate_engine(call.app);
                   return engine ? Json(display_path(*engine)) : Json(nullptr);
                 }});
}

}  // namespace tovu
