#include "run/cache_commands.hpp"

#include "lib/app.hpp"
#include "media/caches.hpp"
#include "run/run_state.hpp"

namespace tovu {

namespace {
constexpr const char* kBusyText = "Tovu is working on something. Try again when it has finished.";
}  // namespace

void register_cache_commands(Dispatcher& dispatcher) {
  dispatcher.add(CommandDef{"cache_size", Runs::Task, {}, [](CallContext&, const Args&) -> Reply {
                              return Json(cache_size());
                            }});
  dispatcher.add(CommandDef{
      "clear_cache", Runs::Task, {}, [](CallContext& call, const Args&) -> Reply {
        // The run state stays locked while the folders are emptied, so no engine job can
        // start and write into them meanwhile.
        auto freed = run_state_of(call.app).with_slot([](RunState::Slot& slot) {
          return slot ? std::optional<uint64_t>() : std::optional<uint64_t>(empty_cache_folders());
        });
        if (!freed) throw CommandError(kSomethingWentWrong);
        if (!*freed) throw CommandError(kBusyText);
        return Json(**freed);
      }});
}

}  // namespace tovu
