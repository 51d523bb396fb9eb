/*
 * Binds the names the interface calls to the functions that do the clip work. Each entry pairs a
 * name with a body and, where it takes arguments, a record whose fields() gives their JSON keys;
 * arguments that do not fit are refused with a CommandError before the body runs. Every command
 * here is declared Runs::Task.
 */
#include "clips/commands.hpp"

#include "clips/clip_edit.hpp"
#include "clips/clip_jobs.hpp"
#include "clips/clip_list.hpp"
#include "clips/clip_projects.hpp"
#include "clips/clip_replies.hpp"
#include "command/common_args.hpp"
#include "command/declare.hpp"

namespace tovu {

void register_clips_commands(Dispatcher& dispatcher) {
  dispatcher.add(
      command<FileHashArgs>("clips", Runs::Task, [](CallContext& call, const FileHashArgs& args) {
        return clips_of(call.app, args.file_hash);
      }));
  dispatcher.add(command<SpanArgs>("add_clip", Runs::Task, [](CallContext&, const SpanArgs& args) {
    return add_clip(args.file_hash, args.start_s, args.end_s);
  }));
  // The clip is named by its bounds in seconds, as SpanArgs carries no index or id.
  dispatcher.add(
      command<SpanArgs>("remove_clip", Runs::Task, [](CallContext&, const SpanArgs& args) {
        return remove_clip(args.file_hash, args.start_s, args.end_s);
      }));
  dispatcher.add(command<EditClipArgs>(
      "edit_clip", Runs::Task,
      [](CallContext&, const EditClipArgs& args) { return edit_clip(args); }));
  // These functions take the call context and the argument record themselves, so they need no
  // adapting lambda.
  dispatcher.add(command<ClipSuggestArgs>("suggest_hooks", Runs::Task, suggest_hooks));
  dispatcher.add(command<ClipSuggestArgs>("suggest_broll", Runs::Task, suggest_broll));
  dispatcher.add(command<BrollLooksArgs>("broll_looks", Runs::Task, broll_looks));
  dispatcher.add(command<FindClipsArgs>("find_clips", Runs::Task, find_clips));
  dispatcher.add(command<PathsArgs>(
      "clip_previews", Runs::Task,
      [](CallContext& call, const PathsArgs& args) { return clip_previews(call, args.paths); }));
  // Both commands read RenderClipsArgs, so changing its fields changes what each accepts.
  dispatcher.add(command<RenderClipsArgs>("save_clips", Runs::Task, save_clips));
  dispatcher.add(command<RenderClipsArgs>("premake_clips", Runs::Task, premake_clips));
  dispatcher.add(command<RecutArgs>("recut", Runs::Task, recut));
  dispatcher.add(
      command("clip_projects", Runs::Task, [](CallContext&) { return clip_projects(); }));
  dispatcher.add(command("archived_clips", Runs::Task,
                         [](CallContext& call) { return archived_clips(call.app); }));
}

}  // namespace tovu
