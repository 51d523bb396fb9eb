#pragma once
#include "command/dispatcher.hpp"

namespace tovu {
// People and subject holds: people_scan, people_gallery, people_at, targets, add_target,
// remove_target, restore_target, target_matches, set_match_verdict, hold_clip, hold_track,
// unhold.
void register_people_commands(Dispatcher& dispatcher);
}  // namespace tovu
