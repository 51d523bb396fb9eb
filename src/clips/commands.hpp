#pragma once
#include "command/dispatcher.hpp"

namespace tovu {
// The clips commands: clips, add_clip, remove_clip, edit_clip, suggest_hooks, suggest_broll,
// broll_looks, find_clips, clip_previews, save_clips, premake_clips, recut, clip_projects,
// archived_clips.
void register_clips_commands(Dispatcher& dispatcher);
}  // namespace tovu
