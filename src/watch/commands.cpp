#include "watch/commands.hpp"

#include <ctime>

#include "command/common_args.hpp"
#include "command/declare.hpp"
#include "lib/text.hpp"
#include "settings/output_dir.hpp"
#include "watch/watch.hpp"

namespace tovu {

namespace {

void save_or_fail(const std::function<bool(Watch&)>& change) {
  if (auto failure = change_watch(change)) throw CommandError(*failure);
}

struct FolderArgs {
  std::optional<std::string> folder;
  static void fields(auto& self, auto&& field) { field("folder", self.folder); }
};

struct NeededFolderArgs {
  std::string folder;
  static void fields(auto& self, auto&& field) { field("folder", self.folder); }
};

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

void watch_done(CallContext&, const PathArgs& args) {
  // The video's stamp is looked at before watch.json is taken: the drive may not answer, and
  // every other change of the watch waits while it is taken.
  StampLookup stamps = watch_stamps_for_done(load_watch(), args.path);
  save_or_fail([&](Watch& watch) { return stamps && mark_watch_done(watch, args.path, stamps); });
}

uint64_t now_seconds() {
  std::time_t now = std::time(nullptr);
  return now < 0 ? 0 : static_cast<uint64_t>(now);
}

}  // namespace

void register_watch_commands(Dispatcher& dispatcher) {
  dispatcher.add(command("watch_state", Runs::Task,
                         [](CallContext&) { return watch_state_of(load_watch().folder); }));
  dispatcher.add(command<FolderArgs>("set_watch_folder", Runs::Task, set_watch_folder));
  dispatcher.add(command<NeededFolderArgs>(
      "watch_folder_refusal", Runs::Task, [](CallContext&, const NeededFolderArgs& args) {
        return watch_refusal_text(trim(args.folder), resolve_output_dir());
      }));
  dispatcher.add(command("watch_scan", Runs::Task, [](CallContext&) {
    return watch_scan_paths(load_watch(), resolve_output_dir(), now_seconds());
  }));
  dispatcher.add(command<PathArgs>("watch_done", Runs::Task, watch_done));
}

}  // namespace tovu
