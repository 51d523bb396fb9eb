/*
 * Binds the watch command names to the calls of watch.hpp. The handlers hold no state: those that
 * need the watch state load it from watch.json, and the output folder is resolved anew at each
 * call that compares against it. Setting a folder builds a whole new state, while marking a video
 * done changes the loaded one. Both end in save_or_fail, which turns a failed write into the
 * command's error.
 */
#include "watch/watch_commands.hpp"

#include <ctime>

#include "lib/command.hpp"
#include "lib/text.hpp"
#include "settings/output_dir.hpp"
#include "watch/watch.hpp"

namespace tovu {

namespace {

void save_or_fail(const Watch& watch) {
  if (auto failure = save_watch(watch_file_path(), watch)) throw CommandError(*failure);
}

Reply set_watch_folder(const Args& args) {
  // A missing folder argument reads as blank, and blank means stop watching.
  std::string folder = trim(args.opt_text("folder").value_or(""));
  // Starts from an empty Watch, not the stored one, so the former folder's stamps are dropped.
  Watch watch;
  if (!folder.empty()) {
    // Checked before the walk and the save, so a refused folder leaves the stored state as it was.
    if (auto refusal = watch_refusal_text(folder, resolve_output_dir())) {
      throw CommandError(*refusal);
    }
    watch.folder = path_text(folder);
    // Whatever is there already counts as seen, old or new.
    for (const auto& video : find_watch_videos(folder)) watch.seen[video.text] = video.stamp;
  }
  save_or_fail(watch);
  return watch_state_of(watch.folder);
}

Reply watch_done(const Args& args) {
  Watch watch = load_watch();
  // False means the path lies outside the watched folder; nothing changed, so the write is skipped
  // and the command still succeeds.
  if (!mark_watch_done(watch, args.text("path"))) return Reply();
  save_or_fail(watch);
  return Reply();
}

uint64_t now_seconds() {
  std::time_t now = std::time(nullptr);
  // std::time gives -1 on failure, which the cast alone would turn into the largest uint64_t.
  return now < 0 ? 0 : static_cast<uint64_t>(now);
}

}  // namespace

void register_watch_commands(Dispatcher& dispatcher) {
  dispatcher.add(CommandDef{"watch_state", Runs::Task, {}, [](CallContext&, const Args&) -> Reply {
                              return watch_state_of(load_watch().folder);
                            }});
  dispatcher.add(CommandDef{"set_watch_folder",
                            Runs::Task,
                            {{"folder", ArgType::Text, true}},
                            [](CallContext&, const Args& args) { return set_watch_folder(args); }});
  dispatcher.add(CommandDef{"watch_folder_refusal",
                            Runs::Task,
                            {{"folder", ArgType::Text}},
                            [](CallContext&, const Args& args) -> Reply {
                              auto refusal = watch_refusal_text(trim(args.text("folder")),
                                                                resolve_output_dir());
                              // Here a refusal is the answer, a sentence or null, whereas
                              // set_watch_folder throws the same sentence as an error.
                              return refusal ? Json(*refusal) : Json(nullptr);
                            }});
  dispatcher.add(
      CommandDef{"watch_scan", Runs::Task, {}, [](CallContext&, const Args&) -> Reply {
                   return Json(watch_scan_paths(load_watch(), resolve_output_dir(), now_seconds()));
                 }});
  dispatcher.add(CommandDef{
      "watch_done", Runs::Task, {{"path", ArgType::Text}}, [](CallContext&, const Args& args) {
        return watch_done(args);
      }});
}

}  // namespace tovu
