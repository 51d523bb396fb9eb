/*
 * Builds one project's timeline from the database: its newest run past the forgotten mark, that
 * run's best moments, the labels, the count of unanswered proposals and the fenced range. The reel
 * members are loaded before these parts, because moments and proposals are matched to them by file
 * hash and each moment is shifted by its member's offset into project time. Without such a run,
 * the labels, proposals and range are still filled in.
 */
#include "library/timeline.hpp"

#include <algorithm>
#include <optional>
#include <variant>

#include "command/command.hpp"
#include "cuts/cut_rules.hpp"
#include "cuts/marks.hpp"
#include "folders/app_db.hpp"
#include "lib/sql_columns.hpp"
#include "library/forgotten.hpp"
#include "library/time_order.hpp"
#include "reel/reel_members.hpp"
#include "sets/unanswered.hpp"

namespace tovu::library {
namespace {

// This order only decides which rows survive the limit: selected moments first, then the higher
// score, the llm one standing in for the heuristic one where present. SQLite sorts nulls last
// here, so moments without either score are dropped first within their group.
constexpr const char* kCandidates = R"(
                SELECT id, file_hash, start_ms, end_ms, cut_start_ms, cut_end_ms,
                       heuristic_score, llm_score, auto_selected, shortlisted,
                       residual_motion, global_motion, speech_density, transcript
                FROM segments
                WHERE run_id = ?1
                ORDER BY auto_selected DESC,
                         COALESCE(llm_score, heuristic_score) DESC
                LIMIT ?2
                )";

// Milliseconds as seconds shifted by a member's offset; none stays none.
std::optional<double> shifted(const std::optional<int64_t>& ms, double offset_s) {
  if (!ms) return std::nullopt;
  return static_cast<double>(*ms) / 1000.0 + offset_s;
}

// A statement that fails counts as no proposals, so the rest of the timeline still loads; the
// other queries let their errors through.
int64_t pending_verdicts(const sql::Database& db, const std::vector<ReelMember>& members) {
  try {
    sql::Statement st = db.prepare("SELECT COUNT(*) FROM proposals p WHERE p.file_hash IN (" +
                                   sql_placeholders(members.size()) + ") AND " + kUnanswered);
    for (size_t i = 0; i < members.size(); ++i)
      st.bind(static_cast<int>(i + 1), members[i].file_hash);
    return st.step() ? st.int64(0) : 0;
  } catch (const sql::Error&) {
    return 0;
  }
}

std::vector<TimelineSegment> candidates(const sql::Database& db, int64_t run_id,
                                        const std::vector<ReelMember>& members) {
  sql::Statement st = db.prepare(kCandidates);
  st.bind(1, run_id).bind(2, kTimelineCandidates);
  std::vector<std::pair<double, TimelineSegment>> rows;
  while (st.step()) {
    std::string hash = columns::text(st, 1);
    auto member = std::find_if(members.begin(), members.end(),
                               [&](const ReelMember& m) { return m.file_hash == hash; });
    // A moment whose file is not a member has no offset to place it by and is left out. This
    // happens after the limit, so fewer rows than the limit may remain.
    if (member == members.end()) continue;
    double offset_s = static_cast<double>(member->offset_ms) / 1000.0;
    // For a member at offset 90000 ms, a moment stored at 2500 ms starts at 92.5 s.
    double start_s = static_cast<double>(columns::integer(st, 2)) / 1000.0 + offset_s;
    TimelineSegment seg;
    seg.id = columns::integer(st, 0);
    seg.start_s = start_s;
    seg.end_s = static_cast<double>(columns::integer(st, 3)) / 1000.0 + offset_s;
    seg.cut_start_s = shifted(columns::opt_integer(st, 4), offset_s);
    seg.cut_end_s = shifted(columns::opt_integer(st, 5), offset_s);
    seg.score = columns::opt_number(st, 6);
    seg.llm_score = columns::opt_number(st, 7);
    seg.selected = columns::opt_integer(st, 8).value_or(0) != 0;
    seg.shortlisted = columns::opt_integer(st, 9).value_or(0) != 0;
    seg.residual_motion = columns::opt_number(st, 10);
    seg.global_motion = columns::opt_number(st, 11);
    seg.speech_density = columns::opt_number(st, 12);
    seg.transcript = columns::opt_text(st, 13);
    rows.emplace_back(start_s, std::move(seg));
  }
  // The sort is stable, so moments that start together stay in ranked order.
  return by_time(rows);
}

}  // namespace

Timeline timeline(const std::string& file_hash) {
  return cuts::in_database_words([&] {
    Timeline view;
    view.file_hash = file_hash;
    std::optional<EngineDb> db = cuts::open_db_if_made();
    // Before a database is made, the answer is an empty timeline with only the hash, not a
    // failure.
    if (!db) return view;
    // The settings are read before the database, so no read of it is held while they are.
    const int64_t runs_mark = forgotten_runs_mark(file_hash);
    const int64_t labels_through = cuts::get_labels_through(file_hash);

    std::vector<ReelMember> members = load_reel_members(*db, file_hash).members;

    std::optional<int64_t> run_id;
    std::optional<double> run_duration;
    // The highest id is the newest run. With a mark of 12, run 15 is taken but run 12 itself is
    // not.
    sql::Statement run = db->prepare(
        "SELECT id, created_at, duration_s, settings, source_file FROM runs WHERE file_hash = ?1 "
        "AND id > ?2 ORDER BY id DESC LIMIT 1");
    run.bind(1, file_hash).bind(2, runs_mark);
    if (run.step()) {
      run_id = columns::integer(run, 0);
      view.run_at = columns::text(run, 1);
      run_duration = columns::number(run, 2);
      view.settings = columns::text(run, 3);
      view.source_file = columns::text(run, 4);
      view.run_id = run_id;
    }

    std::optional<double> reel_duration;
    // Preparing a statement on a missing table throws, which would fail the whole timeline.
    if (db->has_reels()) {
      sql::Statement reel = db->prepare("SELECT duration_s FROM reels WHERE file_hash = ?1");
      reel.bind(1, file_hash);
      if (reel.step()) reel_duration = columns::number(reel, 0);
    }
    // The run's own duration wins, even when it is zero; the reel's serves only without a run.
    view.duration_s = run_duration ? *run_duration : reel_duration.value_or(0.0);
    view.pending_verdicts = pending_verdicts(*db, members);

    if (run_id) {
      // Counts every moment of the run, so 950 moments give 950 here beside at most 400 segments.
      sql::Statement count = db->prepare("SELECT COUNT(*) FROM segments WHERE run_id = ?1");
      count.bind(1, *run_id);
      view.candidate_count = count.step() ? count.int64(0) : 0;
      view.segments = candidates(*db, *run_id, members);
    }

    view.labels = cuts::load_marks(*db, members, false, labels_through);

    if (db->has_table("source_ranges")) {
      sql::Statement range =
          db->prepare("SELECT start_ms, end_ms FROM source_ranges WHERE file_hash = ?1");
      range.bind(1, file_hash);
      if (range.step()) {
        // The row belongs to the project's own hash, so no member offset applies; a null end stays
        // open.
        view.range_start_s = shifted(columns::opt_integer(range, 0), 0);
        view.range_end_s = shifted(columns::opt_integer(range, 1), 0);
      }
    }
    return view;
  });
}

}  // namespace tovu::library
