#pragma once
// Edits of a run's highlight cut in the engine's database, each beside the edit that undoes
// it. They take a connection opened for the one command (open_cut_db) and fail with a
// CommandError sentence, or sql::Error in the database's words; a refusal writes nothing.
//
//   add_to_cut      a new moment at a time of the run's timeline   undo: undo_add, unmark_in_cut
//   trim_in_cut     new edges for a moment                          undo: untrim
//   remove_from_cut takes a moment out                              undo: restore_to_cut
//   replace_in_cut  swaps a moment for the best other candidate     undo: restore_to_cut, then
//                                                                         undo_add of the other
#include <cstdint>
#include <optional>
#include <string>

#include "folders/app_db.hpp"

namespace tovu::cuts {

// Places a moment from start_s to end_s of the run's timeline, ended early at the next kept
// moment of its video; gives its id. The reads and the insert are one immediate transaction,
// so two quick adds cannot both pass their tests and overlap.
int64_t add_to_cut(const EngineDb& db, int64_t run_id, double start_s, double end_s);
// The user takes back a moment: no longer added, no longer taken out, trim cleared. The row
// stays; an engine moment stays in the cut as the engine's choice.
void undo_add(const EngineDb& db, int64_t id);
// Deletes a moment the user marked by hand (added, never scored, no still taken from it)
// with its holds.
void unmark_in_cut(const EngineDb& db, int64_t id);

struct TrimmedEdges {
  double start_s = 0;
  double end_s = 0;
  static void fields(auto& self, auto&& field) {
    field("start_s", self.start_s);
    field("end_s", self.end_s);
  }
};
// New edges for a moment, kept between its kept neighbours and within its own video; gives
// them on the run's timeline. Reads and write are one immediate transaction.
TrimmedEdges trim_in_cut(const EngineDb& db, int64_t id, double start_s, double end_s);
// Back to the engine's edges; nothing on a database without trims.
void untrim(const EngineDb& db, int64_t id);

void remove_from_cut(const sql::Database& db, int64_t id);
// Puts a moment back and un-adds the user's moments that overlap its span.
void restore_to_cut(const EngineDb& db, int64_t id);

// Takes the moment out and puts the best candidate the engine found in its place; gives the
// candidate's id.
int64_t replace_in_cut(const EngineDb& db, int64_t id);

// The run's subject mode ("mostly" or "only") when it features people; nothing otherwise or
// when it cannot be read.
std::optional<std::string> read_run_target_mode(const sql::Database& db, int64_t run_id);

}  // namespace tovu::cuts
