#pragma once
#include "command/dispatcher.hpp"

namespace tovu {
// add_to_cut, undo_add, unmark_in_cut, trim_in_cut, untrim, remove_from_cut, restore_to_cut,
// replace_in_cut, set_joins, undo_finish, rate_run, remove_still, restore_still, marks,
// add_mark, move_mark, remove_mark, set_source_range.
void register_cuts_commands(Dispatcher& dispatcher);
}  // namespace tovu
