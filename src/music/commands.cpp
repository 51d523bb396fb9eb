/*
 * Registers the three music commands with the dispatcher, each as a task that unpacks its
 * arguments and hands over to the music library, whose result becomes the answer.
 */
#include "music/commands.hpp"

#include "command/common_args.hpp"
#include "command/declare.hpp"
#include "music/music_library.hpp"

namespace tovu {

namespace {

struct MusicIdArgs {
  std::string id;
  static void fields(auto& self, auto&& field) { field("id", self.id); }
};

}  // namespace

void register_music_commands(Dispatcher& dispatcher) {
  dispatcher.add(command("music_tracks", Runs::Task,
                         [](CallContext& call) { return music_tracks(call.app); }));
  dispatcher.add(command<PathArgs>(
      "add_music", Runs::Task,
      [](CallContext& call, const PathArgs& args) { return add_music(call.app, args.path); }));
  dispatcher.add(command<MusicIdArgs>("remove_music", Runs::Task,
                                      [](CallContext&, const MusicIdArgs& args) {
                                        // Gives no result, and an id whose file is already gone is
                                        // no error.
                                        remove_music(args.id);
                                      }));
}

}  // namespace tovu
