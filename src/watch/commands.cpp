/*
 * Binds the watched-folder commands to the functions that keep watch.json, turning the failure
 * text they return into a CommandError. The watch is loaded afresh for each call that reads it, so
 * nothing is held here between calls. A scan offers paths, watch_done records one as handled, and
 * watch_finished drops the note that it was being made.
 */
#include "watch/commands.hpp"

#include <ctime>

#include "command/common_args.hpp"
#include "command/declare.hpp"
#include "lib/text.hpp"
#include "settings/output_dir.hpp"
#include "watch/watch.hpp"

namespace tovu {

namespace {

struct FolderArgs {
  std::optional<std::string> folder;
  static void fields(auto& self, auto&& field) { field("folder", self.folder); }
};

struct NeededFolderArgs {
  std::string folder;
  static void fields(auto& self, auto&& field) { field("folder", self.folder); }
};

// A folder that is absent or empty after trimming skips the refusal check and is stored as the
// choice of no folder, which leaves nothing to scan.
WatchState set_watch_folder(CallContext&, const FolderArgs& args) {
  std::string folder = trim(args.folder.value_or(""));
  if (!folder.empty()) {
    if (auto refusal = watch_refusal_text(folder, resolve_output_dir())) {
      throw CommandError(*refusal);
    }
  }
  WatchState chosen;
  if (auto failure = choose_watch_folder(folder, chosen)) throw CommandError(*failure);
  return chosen;
}

struct DoneArgs {
  std::string path;
  // Noted as being made too, until watch_finished: a making cut short is taken again at the
  // next start.
  std::optional<bool> making;
  static void fields(auto& self, auto&& field) {
    field("path", self.path);
    field("making", self.making);
  }
};

void watch_done(CallContext&, const DoneArgs& args) {
  if (auto failure = take_watch_video(args.path, args.making.value_or(false))) {
    throw CommandError(*failure);
  }
}

// A time before 1970, or the -1 of a failed call, becomes 0; cast as it is, it would wrap to a
// huge number and make every file look long settled.
uint64_t now_seconds() {
  std::time_t now = std::time(nullptr);
  return now < 0 ? 0 : static_cast<uint64_t>(now);
}

}  // namespace

void register_watch_commands(Dispatcher& dispatcher) {
  dispatcher.add(command("watch_state", Runs::Task,
                         [](CallContext&) { return watch_state_of(load_watch().folder); }));
  dispatcher.add(command<FolderArgs>("set_watch_folder", Runs::Task, set_watch_folder));
  // Here the refusal is the answer itself, not an error, so a folder can be tried without being
  // chosen.
  dispatcher.add(command<NeededFolderArgs>(
      "watch_folder_refusal", Runs::Task, [](CallContext&, const NeededFolderArgs& args) {
        return watch_refusal_text(trim(args.folder), resolve_output_dir());
      }));
  dispatcher.add(command("watch_scan", Runs::Task, [](CallContext&) {
    return watch_scan_paths(load_watch(), resolve_output_dir(), now_seconds());
  }));
  dispatcher.add(command<DoneArgs>("watch_done", Runs::Task, watch_done));
  dispatcher.add(command<PathArgs>("watch_finished", Runs::Task, [](CallContext&, const PathArgs& args) {
    if (auto failure = finish_watch_video(args.path)) throw CommandError(*failure);
  }));
  dispatcher.add(command("watch_unfinished", Runs::Task,
                         [](CallContext&) { return unfinished_watch_videos(); }));
}

}  // namespace tovu
