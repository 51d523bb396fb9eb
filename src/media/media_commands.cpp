/*
 * Registers the single command health, which takes no arguments and answers with the report built
 * for the call's app.
 */
#include "media/media_commands.hpp"

#include "lib/app.hpp"
#include "media/ffmpeg_location.hpp"

namespace tovu {

void register_media_commands(Dispatcher& dispatcher) {
  dispatcher.add(CommandDef{"health", Runs::Task, {}, [](CallContext& call, const Args&) -> Reply {
                              return health(call.app);
                            }});
}

}  // namespace tovu
