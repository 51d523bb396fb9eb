/*
 * Gathers the command groups of the whole program into one dispatcher, and renders that same set
 * as JSON text. Because the description is built through register_all_commands, a group added
 * there becomes callable and described together.
 */
#include "app/commands.hpp"

#include "clips/commands.hpp"
#include "cuts/commands.hpp"
#include "account/commands.hpp"
#include "social/commands.hpp"
#include "desktop/commands.hpp"
#include "library/library_commands.hpp"
#include "library/results_commands.hpp"
#include "library/timeline_commands.hpp"
#include "mcp/commands.hpp"
#include "media/commands.hpp"
#include "people/commands.hpp"
#include "music/commands.hpp"
#include "run/commands.hpp"
#include "sets/commands.hpp"
#include "settings/commands.hpp"
#include "shell/builtins.hpp"
#include "watch/commands.hpp"

namespace tovu {

void register_all_commands(Dispatcher& dispatcher) {
  register_run_commands(dispatcher);
  register_media_commands(dispatcher);
  register_settings_commands(dispatcher);
  register_watch_commands(dispatcher);
  register_desktop_commands(dispatcher);
  register_people_commands(dispatcher);
  register_clips_commands(dispatcher);
  register_music_commands(dispatcher);
  register_cuts_commands(dispatcher);
  register_timeline_commands(dispatcher);
  register_library_commands(dispatcher);
  register_results_commands(dispatcher);
  register_sets_commands(dispatcher);
  register_account_commands(dispatcher);
  register_social_commands(dispatcher);
  register_mcp_commands(dispatcher);
}

// Fills a dispatcher of its own, so it needs no App and runs no command. The shell's builtins are
// not registered commands, so they are added under "builtins"; the text is indented by two spaces
// and ends in a newline.
std::string describe_all_commands() {
  Dispatcher dispatcher;
  register_all_commands(dispatcher);
  Json description = dispatcher.describe();
  description["builtins"] = shell::builtins::describe();
  return description.dump(2) + "\n";
}

}  // namespace tovu
