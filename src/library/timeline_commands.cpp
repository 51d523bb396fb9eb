/*
 * Registers one command whose handler passes the request's file hash to library::timeline and
 * returns its result.
 */
#include "library/timeline_commands.hpp"

#include "command/declare.hpp"
#include "library/timeline.hpp"

namespace tovu {
namespace {

struct TimelineArgs {
  std::string file_hash;
  // The visitor sees only the quoted name, so renaming the member leaves it unchanged.
  static void fields(auto& self, auto&& field) { field("fileHash", self.file_hash); }
};

}  // namespace

void register_timeline_commands(Dispatcher& dispatcher) {
  dispatcher.add(command<TimelineArgs>(
      "timeline", Runs::Task,
      [](CallContext&, const TimelineArgs& a) { return library::timeline(a.file_hash); }));
}

}  // namespace tovu
