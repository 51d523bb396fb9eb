/*
 * Changes which moments of a run are in its cut, and where they start and end, by writing the
 * user's columns on the segments rows. The raw start_ms and end_ms of an existing row are not
 * altered, which is what lets untrim return to them. Adding and trimming take seconds on the run's
 * whole timeline, find the video they fall in through the reel layout, and store milliseconds
 * local to that video. Edits that look before they write do so in one immediate transaction, so no
 * other writer can change the neighbours between the check and the write. Every refusal thrown
 * before commit leaves the rows as they were.
 */
#include "cuts/cut_edits.hpp"

#include <algorithm>

#include "lib/sql_columns.hpp"
#include "command/command.hpp"
#include "cuts/cut_rules.hpp"
#include "folders/app_db.hpp"
#include "lib/timestamp.hpp"
#include "reel/reel_members.hpp"
#include "run/pipeline_command.hpp"

namespace tovu::cuts {
namespace {

// SQL text spliced into the queries below: kIn is a condition, kStart and kEnd are expressions.
// Held as std::string so that + joins them to literals.
const std::string kIn = kInCut;
const std::string kStart = kCutStart;
const std::string kEnd = kCutEnd;

// Called before any statement that names user_added, so that an older database gets a plain
// request to update instead of an SQL error.
void require_edit_columns(const EngineDb& db) {
  if (!db.has_cut_edits()) throw CommandError(kBringUpToDate);
}

void require_edit_and_trim_columns(const EngineDb& db) {
  if (!db.has_cut_edits() || !db.has_user_trims()) {
    throw CommandError(kBringUpToDate);
  }
}

// The one value of a statement's single row, or nothing for no row or NULL.
std::optional<int64_t> single_integer(sql::Statement& st, const char* name) {
  // MIN and MAX over no rows still give one row, holding NULL, so the null test is what reports
  // that there is no neighbour.
  if (!st.step() || st.is_null(0)) return std::nullopt;
  return columns::integer(st, 0);
}

// The trim reset that goes with un-adding a moment, where the trim columns exist.
std::string trim_reset(const EngineDb& db) {
  // Starts with a comma because it is appended to a SET list that already has an entry; empty when
  // the columns are missing, as naming them would fail.
  return db.has_user_trims() ? ", user_start_ms = NULL, user_end_ms = NULL" : "";
}

// Whether `length` = end - start reaches the shortest moment, without overflowing.
bool long_enough(int64_t start, int64_t end) {
  return end >= start && end - start >= kShortestMomentMs;
}

}  // namespace

// ---- add, and its undo --------------------------------------------------------------------

int64_t add_to_cut(const EngineDb& db, int64_t run_id, double start_s, double end_s) {
  require_edit_and_trim_columns(db);
  sql::Transaction tx(db, /*immediate=*/true);
  auto run = db.prepare("SELECT file_hash, source_file FROM runs WHERE id = ?1");
  run.bind(1, run_id);
  if (!run.step()) throw CommandError(kNoSuchRun);
  std::string run_hash = columns::text(run, 0);
  std::string run_source = columns::text(run, 1);

  ReelLayout layout = load_reel_members(db, run_hash);
  // The layout turns timeline times into one member video and times inside it. From here on,
  // comparisons are between moments of that same video.
  MemberSpan span =
      locate_reel_member(layout.members, seconds_to_ms(start_s), seconds_to_ms(end_s));
  // A member without a source file of its own takes the run's.
  const std::string& source = span.source_file.empty() ? run_source : span.source_file;
  int64_t start = span.local_start_ms;
  int64_t end = span.local_end_ms;

  // Only the start is tested, and the end is exclusive: with a kept moment at 1000 to 5000, a
  // start of 4999 is refused and 5000 is accepted.
  auto inside = db.prepare("SELECT id FROM segments WHERE run_id = ?1 AND file_hash = ?2 AND " +
                           kIn + " AND " + kStart + " <= ?3 AND " + kEnd + " > ?3 LIMIT 1");
  inside.bind(1, run_id).bind(2, span.file_hash).bind(3, start);
  if (inside.step()) {
    throw CommandError("That moment is already in the highlight. Drag its edges to change it.");
  }
  auto next = db.prepare("SELECT MIN(" + kStart + ") FROM segments WHERE run_id = ?1 AND " +
                         "file_hash = ?2 AND " + kIn + " AND " + kStart + " > ?3");
  next.bind(1, run_id).bind(2, span.file_hash).bind(3, start);
  // An end that runs into the next kept moment is cut back to it: 5000 to 9000 with a neighbour
  // starting at 7000 becomes 5000 to 7000. The length is checked after this, since the cut may
  // leave too little.
  if (auto next_start = single_integer(next, "start_ms")) end = std::min(end, *next_start);
  if (!long_enough(start, end)) throw CommandError("There isn't room for another moment there.");

  // heuristic_score is left out and stays NULL. unmark_in_cut relies on that to tell a moment the
  // user marked from one the engine scored.
  auto insert = db.prepare(
      "INSERT INTO segments (run_id, source_file, file_hash, start_ms, end_ms, shortlisted, "
      "auto_selected, user_added, user_start_ms, user_end_ms, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, 0, 0, 1, ?4, ?5, ?6)");
  insert.bind(1, run_id).bind(2, source).bind(3, span.file_hash).bind(4, start).bind(5, end);
  insert.bind(6, now_utc_text());
  insert.run();
  int64_t id = db.last_insert_rowid();
  tx.commit();
  return id;
}

// Clears the flags but keeps the row, so this also suits a scored moment that replace_in_cut put
// in. An id that matches nothing changes nothing and raises no error.
void undo_add(const EngineDb& db, int64_t id) {
  require_edit_columns(db);
  auto st = db.prepare("UPDATE segments SET user_added = 0, user_kept = NULL" + trim_reset(db) +
                       " WHERE id = ?1");
  st.bind(1, id).run();
}

void unmark_in_cut(const EngineDb& db, int64_t id) {
  require_edit_columns(db);
  // Immediate: the write lock is waited for once, before anything is deleted. A failure on the
  // way (another writer past the wait) takes the whole change back: the moment never goes
  // without its holds.
  sql::Transaction tx(db, /*immediate=*/true);
  // A database without holds has none to delete.
  if (db.has_table("holds")) db.prepare("DELETE FROM holds WHERE segment_id = ?1").bind(1, id).run();
  // The row goes only if the user added it, it has no engine score and no still refers to it. When
  // a condition fails, no row is deleted, and the throw below also undoes the removal of its
  // holds.
  db.prepare(
        "DELETE FROM segments WHERE id = ?1 AND user_added = 1 AND heuristic_score IS NULL AND "
        "NOT EXISTS (SELECT 1 FROM stills WHERE segment_id = ?1)")
      .bind(1, id)
      .run();
  if (db.changes() == 0) throw CommandError("Only a moment you marked can be taken out like that.");
  tx.commit();
}

// ---- trim, and its undo -------------------------------------------------------------------

TrimmedEdges trim_in_cut(const EngineDb& db, int64_t id, double start_s, double end_s) {
  require_edit_and_trim_columns(db);
  sql::Transaction tx(db, /*immediate=*/true);
  auto moment = db.prepare("SELECT run_id, file_hash FROM segments WHERE id = ?1");
  moment.bind(1, id);
  if (!moment.step()) throw CommandError(kNoSuchMoment);
  int64_t run_id = columns::integer(moment, 0);
  std::string video = columns::text(moment, 1);

  auto run = db.prepare("SELECT file_hash FROM runs WHERE id = ?1");
  run.bind(1, run_id);
  if (!run.step()) throw CommandError(kNoSuchRun);
  ReelLayout layout = load_reel_members(db, columns::text(run, 0));
  // Looked up before anything is written, as the answer needs this offset to get back to timeline
  // seconds.
  auto offset = layout.offsets.find(video);
  if (offset == layout.offsets.end()) {
    throw CommandError("That moment is not part of this cut's footage.");
  }
  MemberSpan span =
      locate_reel_member(layout.members, seconds_to_ms(start_s), seconds_to_ms(end_s));
  // The wanted span may land in a neighbouring member of the reel, whose local times would mean
  // nothing on this row.
  if (span.file_hash != video) {
    throw CommandError("A moment cannot be trimmed into a different video.");
  }
  int64_t start = span.local_start_ms;
  int64_t end = span.local_end_ms;

  auto current = db.prepare("SELECT " + kStart + " FROM segments WHERE id = ?1");
  current.bind(1, id);
  auto current_start = single_integer(current, "start_ms");
  if (!current_start) throw CommandError(kNoSuchMoment);

  // Neighbours are found from where the moment starts now, among the other kept moments.
  const std::string others =
      " FROM segments WHERE run_id = ?1 AND file_hash = ?2 AND id != ?3 AND " + kIn + " AND " +
      kStart;
  // Both edges are held between the neighbours: if the previous moment ends at 4000 and the next
  // starts at 9000, a wish for 3500 to 9500 becomes 4000 to 9000. A span wholly beyond a neighbour
  // ends up with its end before its start, which long_enough refuses.
  auto previous = db.prepare("SELECT MAX(" + kEnd + ")" + others + " < ?4");
  previous.bind(1, run_id).bind(2, video).bind(3, id).bind(4, *current_start);
  if (auto previous_end = single_integer(previous, "end_ms"))
    start = std::max(start, *previous_end);
  auto next = db.prepare("SELECT MIN(" + kStart + ")" + others + " > ?4");
  next.bind(1, run_id).bind(2, video).bind(3, id).bind(4, *current_start);
  if (auto next_start = single_integer(next, "start_ms")) end = std::min(end, *next_start);
  if (!long_enough(start, end)) {
    throw CommandError("A moment has to be at least half a second long.");
  }

  db.prepare("UPDATE segments SET user_start_ms = ?1, user_end_ms = ?2 WHERE id = ?3")
      .bind(1, start)
      .bind(2, end)
      .bind(3, id)
      .run();
  tx.commit();
  // The stored edges are local to the video and the caller works on the timeline: a start of 4000
  // in a video at offset 60000 is answered as 64.0 seconds. These are the edges after clamping, so
  // they can differ from those asked for.
  double shift = static_cast<double>(offset->second);
  return TrimmedEdges{(static_cast<double>(start) + shift) / 1000.0,
                      (static_cast<double>(end) + shift) / 1000.0};
}

void untrim(const EngineDb& db, int64_t id) {
  // Without the columns no trim can have been stored, so there is nothing to undo.
  if (!db.has_user_trims()) return;
  db.prepare("UPDATE segments SET user_start_ms = NULL, user_end_ms = NULL WHERE id = ?1")
      .bind(1, id)
      .run();
}

// ---- remove, and its undo -----------------------------------------------------------------

void remove_from_cut(const sql::Database& db, int64_t id) {
  // Zero means taken out by the user and NULL means no decision. The row stays, so restore_to_cut
  // can bring it back.
  db.prepare("UPDATE segments SET user_kept = 0 WHERE id = ?1").bind(1, id).run();
}

void restore_to_cut(const EngineDb& db, int64_t id) {
  // Both updates commit together, so the user's moments do not give way unless the removed one
  // returns.
  sql::Transaction tx(db);
  if (db.has_cut_edits()) {
    // The user's moments placed in the gap give way; overlap is judged on the raw spans.
    db.prepare(
          "UPDATE segments SET user_added = 0, user_kept = NULL WHERE user_added = 1 AND "
          "run_id = (SELECT run_id FROM segments WHERE id = ?1) AND "
          "file_hash = (SELECT file_hash FROM segments WHERE id = ?1) AND id != ?1 AND "
          "start_ms < (SELECT end_ms FROM segments WHERE id = ?1) AND "
          "end_ms > (SELECT start_ms FROM segments WHERE id = ?1)")
        .bind(1, id)
        .run();
  }
  // Back to NULL, not 1: the moment returns to what its other flags say of it.
  db.prepare("UPDATE segments SET user_kept = NULL WHERE id = ?1").bind(1, id).run();
  tx.commit();
}

// ---- replace ------------------------------------------------------------------------------

std::optional<std::string> read_run_target_mode(const sql::Database& db, int64_t run_id) {
  // The mode only refines the ranking, so settings that are missing, cannot be read as JSON or
  // name an unknown mode give none, and the search goes on with the plain score.
  try {
    auto st = db.prepare("SELECT json_extract(settings, '$.targets.mode') FROM runs WHERE id = ?1");
    st.bind(1, run_id);
    if (!st.step() || st.column_type(0) != SQLITE_TEXT) return std::nullopt;
    std::string mode = st.text(0);
    if (!is_featuring_mode(mode)) return std::nullopt;
    return mode;
  } catch (const sql::Error&) {
    return std::nullopt;
  }
}

int64_t replace_in_cut(const EngineDb& db, int64_t id) {
  require_edit_columns(db);
  // The search and the swap see one state: another writer waits for the swap, and the swap
  // for another writer, in turn.
  sql::Transaction tx(db, /*immediate=*/true);
  auto moment =
      db.prepare("SELECT run_id, file_hash, start_ms, end_ms FROM segments WHERE id = ?1");
  moment.bind(1, id);
  if (!moment.step()) throw CommandError(kNoSuchMoment);
  int64_t run_id = columns::integer(moment, 0);
  std::string video = columns::text(moment, 1);
  int64_t start = columns::integer(moment, 2);
  int64_t end = columns::integer(moment, 3);

  // The engine's score, weighted by the chosen subject when the run features people.
  std::string score = "COALESCE(s.llm_score, s.heuristic_score)";
  std::string subject;
  std::optional<std::string> mode;
  if (db.has_target_presence()) {
    mode = read_run_target_mode(db, run_id);
  }
  if (mode) {
    // A moment with no facing value counts as fully facing, so it is not marked down for what was
    // never measured.
    std::string facing =
        db.has_target_facing() ? " * (0.5 + 0.5 * COALESCE(s.target_facing, 1))" : "";
    // Presence and facing move the weight between 0.6 and 1 when both lie from 0 to 1. A score of
    // 10 with presence 0.5 and facing 0 becomes 10 * (0.6 + 0.4 * 0.5 * 0.5) = 7.
    score =
        "COALESCE(s.llm_score, s.heuristic_score) * (0.6 + 0.4 * "
        "COALESCE(s.target_presence, 0)" +
        facing + ")";
    // In this mode presence is a condition as well as a weight; a moment without a value counts as
    // 0 and is left out.
    if (*mode == "only") subject = "AND COALESCE(s.target_presence, 0) >= 0.5";
  }

  // A candidate: not chosen, added or taken out; clear of this moment and of every other
  // kept moment of its video.
  auto search = [&](const std::string& shortlisted) -> std::optional<int64_t> {
    // Overlap is judged on raw spans with exclusive ends, so moments that only touch do not clash.
    // The names in kIn carry no alias and resolve to m, the innermost table. Moments without any
    // score sort last, as SQLite puts NULL at the end of a descending order.
    auto st = db.prepare(
        "SELECT s.id FROM segments s WHERE s.run_id = ?1 AND s.id != ?2 AND s.user_kept IS NULL "
        "AND s.auto_selected = 0 AND (s.user_added IS NULL OR s.user_added = 0) " +
        shortlisted + " " + subject +
        " AND NOT (s.file_hash = ?3 AND s.start_ms < ?5 AND s.end_ms > ?4) AND NOT EXISTS ( "
        "SELECT 1 FROM segments m WHERE m.run_id = s.run_id AND m.file_hash = s.file_hash AND "
        "m.id != ?2 AND " +
        kIn + " AND m.start_ms < s.end_ms AND m.end_ms > s.start_ms ) ORDER BY " + score +
        " DESC LIMIT 1");
    st.bind(1, run_id).bind(2, id).bind(3, video).bind(4, start).bind(5, end);
    return single_integer(st, "id");
  };
  auto from_shortlist = search("AND s.shortlisted = 1");
  auto from_any = search("");
  // A shortlisted moment wins even when one outside the shortlist scores higher; the wider search
  // counts only when the shortlist gives nothing.
  auto replacement = from_shortlist ? from_shortlist : from_any;
  if (!replacement) {
    throw CommandError(
        "Tovu has nothing else worth putting here. You can remove the moment instead.");
  }

  bool holds = db.has_holds();
  std::string reset = trim_reset(db);
  db.prepare("UPDATE segments SET user_kept = 0 WHERE id = ?1").bind(1, id).run();
  // The replacement's old trim is cleared because the search checked its raw span; trimmed edges
  // might reach into a neighbour.
  db.prepare("UPDATE segments SET user_added = 1, user_kept = NULL" + reset + " WHERE id = ?1")
      .bind(1, *replacement)
      .run();
  if (holds) {
    // Hold rows the replacement already had are kept, but no longer count as current.
    db.prepare("UPDATE holds SET current = 0 WHERE segment_id = ?1").bind(1, *replacement).run();
  }
  tx.commit();
  return *replacement;
}

}  // namespace tovu::cuts
