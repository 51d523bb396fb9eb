#pragma once
// Dropping a still and taking it back. Nothing is deleted: a dropped picture moves into the
// folder "discarded" beside it and comes back to the folder above. Neither move ever replaces
// another file: a taken name gives way to the first free numbered one ("photo (2).jpg"), and
// the row records where the file really is. Problems with the file never fail the command;
// when the row cannot be written the file goes back where it was. A rename of the project
// waits for either, and either waits for a rename.
//
//   remove_still    undo: restore_still
#include <cstdint>
#include <functional>

#include "lib/opened_folder.hpp"
#include "lib/sqlite.hpp"

namespace tovu::cuts {

// `after_read`, which only tests pass, is called once the still's path is read and before its
// picture is looked at; `pauses`, which only tests pass, between the steps of its move.
void remove_still(const sql::Database& db, int64_t id,
                  const std::function<void()>& after_read = {},
                  const MovePauses* pauses = nullptr);
void restore_still(const sql::Database& db, int64_t id,
                   const std::function<void()>& after_read = {});

}  // namespace tovu::cuts
