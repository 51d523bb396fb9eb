/*
 * Gathers the state of one run from the database into a Results, with times moved onto the reel's
 * time line. project_results first chooses SQL pieces that suit the columns the database has, and
 * the later queries splice them in, so listing, counting and measuring agree on what is in the
 * cut. It then picks the run, and without one returns an empty Results at once. Holds and reel
 * offsets are read before the moments because the moments are built from both. Access to the files
 * comes last, once the list of stills is settled.
 */
#include "library/results.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "cuts/cut_rules.hpp"
#include "cuts/finish.hpp"
#include "folders/app_db.hpp"
#include "lib/looked_at_within.hpp"
#include "lib/sql_columns.hpp"
#include "lib/text.hpp"
#include "library/run_figures.hpp"
#include "library/time_order.hpp"
#include "reel/reel_members.hpp"

namespace tovu::library {
namespace {

// The statement pieces for a database of this age.
struct Pieces {
  // Six columns in a fixed order, which read_run takes by position.
  std::string run_columns;
  bool full_edits = false;
  // Moments that count towards the cut as it stands now; `listed` below also takes in added
  // moments that may be out of the cut.
  std::string in_cut = "auto_selected = 1";
  std::string listed = "auto_selected = 1";
  std::string stills = "chosen = 1 AND output_path IS NOT NULL";
  std::string added = "NULL";
  // The range of a moment with the user's trims where the database has them; otherwise the
  // engine's own range.
  std::string from = "COALESCE(cut_start_ms, start_ms)";
  std::string to = "COALESCE(cut_end_ms, end_ms)";
  std::string presence = "NULL";
};

// The defaults name just the columns an older database has, and each check swaps in a wider
// expression. A column named here without its check would make the whole statement fail to
// prepare.
Pieces choose_pieces(const EngineDb& db) {
  Pieces p;
  // The two NULLs keep the count at six, so positions 4 and 5 read as empty instead of being out
  // of range.
  p.run_columns = db.has_run_ratings()
                      ? "id, created_at, cut_path, output_dir, user_rating, user_reasons"
                      : "id, created_at, cut_path, output_dir, NULL, NULL";
  // Both kinds of edit are needed together: `added` is used on segments and on stills alike, so
  // one table without user_added leaves all these pieces at their defaults.
  p.full_edits = db.has_cut_edits() && db.has_stills_user_added();
  if (p.full_edits) {
    p.in_cut = cuts::kInCut;
    p.listed = "(auto_selected = 1 OR user_added = 1)";
    p.stills = "(chosen = 1 OR user_added = 1) AND output_path IS NOT NULL";
    p.added = "user_added";
    if (db.has_user_trims()) {
      p.from = cuts::kCutStart;
      p.to = cuts::kCutEnd;
    }
  }
  if (db.has_target_presence()) p.presence = "target_presence";
  return p;
}

bool flag(const std::optional<int64_t>& value) {
  return value && *value != 0;
}

// Keeps NULL apart from 0: no decision by the user is not the same as a moment or still that was
// turned down.
std::optional<bool> nullable_flag(const std::optional<int64_t>& value) {
  return value ? std::optional<bool>(*value != 0) : std::nullopt;
}

// Splits at commas, trims each piece and drops empty ones. For "a, b," the pieces are "a", " b"
// and "", which gives "a" and "b".
std::vector<std::string> split_reasons(const std::optional<std::string>& reasons) {
  std::vector<std::string> pieces;
  if (!reasons) return pieces;
  size_t start = 0;
  // The bound includes the size itself, so text ending in a comma takes one last empty pass. After
  // the last piece start becomes size + 1 and the loop ends.
  while (start <= reasons->size()) {
    size_t comma = reasons->find(',', start);
    if (comma == std::string::npos) comma = reasons->size();
    std::string piece = trim(std::string_view(*reasons).substr(start, comma - start));
    if (!piece.empty()) pieces.push_back(piece);
    start = comma + 1;
  }
  return pieces;
}

// Whatever isn't matched here reads as failed, including a ready hold whose quality is NULL or
// another word.
std::string hold_word(const std::string& status, const std::optional<std::string>& quality) {
  if (status == "tracking") return "tracking";
  if (status == "ready" && quality == "held") return "held";
  if (status == "ready" && quality == "partly") return "partly";
  return "failed";
}

struct CurrentHold {
  int64_t id = 0;
  std::string word;
};

// The run asked for, as its row holds it.
struct RunRow {
  int64_t id = 0;
  std::string run_at;
  std::optional<std::string> cut_path;
  std::optional<std::string> output_dir;
  std::optional<int64_t> rating;
  std::optional<std::string> reasons;
};

// The newest run of the project above the watermark, or `run_id` when it is the project's.
std::optional<RunRow> read_run(const EngineDb& db, const Pieces& p, const std::string& file_hash,
                               std::optional<int64_t> run_id, int64_t runs_watermark) {
  // A NULL ?2 switches the id test off and the watermark on; a given id does the reverse. So run 7
  // is still found under a watermark of 9 when asked for by id, provided its file_hash matches.
  sql::Statement st = db.prepare(
      "SELECT " + p.run_columns +
      " FROM runs WHERE file_hash = ?1 AND (?2 IS NULL OR id = ?2) AND (?2 IS NOT NULL OR id > "
      "?3) ORDER BY id DESC LIMIT 1");
  st.bind(1, file_hash).bind(2, run_id).bind(3, runs_watermark);
  if (!st.step()) return std::nullopt;
  return RunRow{columns::integer(st, 0),  columns::text(st, 1),        columns::opt_text(st, 2),
                columns::opt_text(st, 3), columns::opt_integer(st, 4), columns::opt_text(st, 5)};
}

// The holds of the run's moments: the current one of each moment, and those the video shows.
struct RunHolds {
  // Empty when the database has no holds or the read failed; the three collections below then stay
  // empty too.
  std::optional<cuts::RunJoins> joins;
  std::map<int64_t, CurrentHold> current;  // by moment
  std::set<int64_t> rendered;              // hold ids the video was made with
  std::map<int64_t, int64_t> rendered_of;  // moment -> the hold the video was made with
};

RunHolds read_run_holds(const EngineDb& db, int64_t run) {
  RunHolds holds;
  if (db.has_holds()) {
    // A failure here just leaves the joins out of the results. The hold queries further down are
    // not caught, and their errors reach the caller.
    try {
      holds.joins = cuts::read_run_joins(db, run);
    } catch (const sql::Error&) {
    }
  }
  if (!holds.joins) return holds;
  // Rows come in rising id order and each assignment overwrites the last, so the highest id wins
  // if a moment has more than one current hold.
  sql::Statement st = db.prepare(
      "SELECT h.segment_id, h.id, h.status, h.quality FROM holds h JOIN segments s ON s.id = "
      "h.segment_id WHERE s.run_id = ?1 AND h.current = 1 ORDER BY h.id");
  st.bind(1, run);
  while (st.step())
    holds.current[columns::integer(st, 0)] = {
        columns::integer(st, 1), hold_word(columns::text(st, 2), columns::opt_text(st, 3))};
  const std::vector<int64_t>& rendered = holds.joins->rendered_holds;
  holds.rendered.insert(rendered.begin(), rendered.end());
  if (!rendered.empty()) {
    // Looked up by id and not by `current`, so a hold replaced since the video was made still
    // leads back to its moment.
    sql::Statement held = db.prepare("SELECT segment_id, id FROM holds WHERE id IN (" +
                                     sql_placeholders(rendered.size()) + ") ORDER BY id");
    // SQLite numbers its parameters from 1, hence i + 1.
    for (size_t i = 0; i < rendered.size(); ++i) held.bind(static_cast<int>(i + 1), rendered[i]);
    while (held.step()) holds.rendered_of[columns::integer(held, 0)] = columns::integer(held, 1);
  }
  return holds;
}

// How many moments the cut holds now, and their length in seconds.
RenderedCut measure_cut(const EngineDb& db, const Pieces& p, int64_t run) {
  RenderedCut cut;
  // Measures the cut with the user's edits and trims applied, while count_rendered_cut measures
  // the moments the video was made with. project_results reports the two side by side.
  sql::Statement st = db.prepare("SELECT COUNT(*), SUM(" + p.to + " - " + p.from +
                                 ") FROM segments WHERE run_id = ?1 AND " + p.in_cut);
  st.bind(1, run);
  if (st.step()) {
    cut.clips = st.int64(0);
    // SUM over no rows is NULL, which becomes 0 seconds. Otherwise milliseconds turn into seconds:
    // 12500 gives 12.5.
    cut.seconds = st.is_null(1) ? 0.0 : st.real(1) / 1000.0;
  }
  return cut;
}

// One listed moment as its row holds it, in milliseconds of its own video.
struct MomentRow {
  int64_t id = 0;
  int64_t from = 0, to = 0;              // the moment as it stands
  int64_t video_from = 0, video_to = 0;  // the moment as the video was made
  std::optional<int64_t> kept, added, marked;
  std::optional<double> presence;
};

// Turns a row in its own video's milliseconds into reel seconds. With an offset of 60, a moment
// from 5000 to 8000 becomes 65.0 to 68.0.
ResultsClip moment_clip(const MomentRow& row, double offset, bool in_video, const RunHolds& holds) {
  auto seconds = [offset](int64_t ms) { return static_cast<double>(ms) / 1000.0 + offset; };
  ResultsClip clip;
  clip.id = row.id;
  clip.start_s = seconds(row.from);
  clip.end_s = seconds(row.to);
  clip.trimmed = row.from != row.video_from || row.to != row.video_to;
  // The saved range is given just for a moment that is in the video and was trimmed since; one
  // that was never rendered has no earlier place to show.
  if (clip.trimmed && in_video) {
    clip.saved_start_s = seconds(row.video_from);
    clip.saved_end_s = seconds(row.video_to);
  }
  clip.kept = nullable_flag(row.kept);
  clip.added = flag(row.added);
  clip.marked = flag(row.marked);
  clip.in_video = in_video;
  // The current hold and the rendered one are reported separately because they can differ. With
  // current hold 9 and a video made with hold 4, hold_id is 9, held_in_video is false and
  // rendered_hold_id is 4.
  if (auto hold = holds.current.find(row.id); hold != holds.current.end()) {
    clip.hold = hold->second.word;
    clip.hold_id = hold->second.id;
    clip.held_in_video = holds.rendered.count(hold->second.id) > 0;
  }
  if (auto rendered = holds.rendered_of.find(row.id); rendered != holds.rendered_of.end()) {
    clip.rendered_hold_id = rendered->second;
  }
  clip.presence = row.presence;
  return clip;
}

// The run's listed moments of the reel's videos, on the reel's time line.
std::vector<std::pair<double, ResultsClip>> read_moments(const EngineDb& db, const Pieces& p, int64_t run,
                                   const std::map<std::string, int64_t>& offsets,
                                   const std::set<int64_t>& rendered, const RunHolds& holds) {
  // Selects two ranges for each moment: one with the user's trims, and the engine's as
  // video_from_ms and video_to_ms. moment_clip compares them to tell whether the moment is
  // trimmed. `marked` is true for an added moment that has no heuristic score, and without full
  // edits it is never true, since `added` is then NULL.
  sql::Statement st = db.prepare(
      "SELECT id, file_hash, " + p.from + " AS from_ms, " + p.to + "   AS to_ms, " +
      "COALESCE(cut_start_ms, start_ms)" + " AS video_from_ms, " + "COALESCE(cut_end_ms, end_ms)" +
      "   AS video_to_ms, user_kept, " + p.added + " AS added, " + p.presence + " AS presence, (" +
      p.added + " = 1 AND heuristic_score IS NULL) AS marked FROM segments WHERE run_id = ?1 AND " +
      p.listed + " ORDER BY from_ms");
  st.bind(1, run);
  // Columns are found by name because the select list is assembled from pieces.
  const int c_id = columns::index(st, "id"), c_hash = columns::index(st, "file_hash"),
            c_from = columns::index(st, "from_ms"), c_to = columns::index(st, "to_ms"),
            c_vfrom = columns::index(st, "video_from_ms"),
            c_vto = columns::index(st, "video_to_ms"), c_kept = columns::index(st, "user_kept"),
            c_added = columns::index(st, "added"), c_presence = columns::index(st, "presence"),
            c_marked = columns::index(st, "marked");
  std::vector<std::pair<double, ResultsClip>> moments;
  while (st.step()) {
    MomentRow row;
    row.id = columns::integer(st, c_id);
    const std::string hash = columns::text(st, c_hash);
    row.from = columns::integer(st, c_from);
    row.to = columns::integer(st, c_to);
    row.video_from = columns::integer(st, c_vfrom);
    row.video_to = columns::integer(st, c_vto);
    row.kept = columns::opt_integer(st, c_kept);
    row.added = columns::opt_integer(st, c_added);
    row.marked = columns::opt_integer(st, c_marked);
    row.presence = columns::opt_number(st, c_presence);
    auto member = offsets.find(hash);
    // A moment whose video is not among the reel's members has no offset, so it has no place on
    // the time line and is left out.
    if (member == offsets.end()) continue;
    const double offset = static_cast<double>(member->second) / 1000.0;
    const double start_s = static_cast<double>(row.from) / 1000.0 + offset;
    // The query orders by time within each video, which is not reel order when there are several.
    // The start is paired with the clip so that by_time can order them in project_results.
    moments.emplace_back(start_s, moment_clip(row, offset, rendered.count(row.id) > 0, holds));
  }
  return moments;
}

// The run's listed stills of the reel's videos, and the paths of their pictures.
struct RunStills {
  std::vector<std::pair<double, ResultsStill>> rows;
  std::vector<std::string> paths;
};

RunStills read_stills(const EngineDb& db, const Pieces& p, int64_t run,
                      const std::map<std::string, int64_t>& offsets) {
  sql::Statement st =
      db.prepare("SELECT id, file_hash, frame_ms, output_path, category, user_kept, " + p.added +
                 " AS added FROM stills WHERE run_id = ?1 AND " + p.stills + " ORDER BY frame_ms");
  st.bind(1, run);
  const int c_id = columns::index(st, "id"), c_hash = columns::index(st, "file_hash"),
            c_frame = columns::index(st, "frame_ms"), c_path = columns::index(st, "output_path"),
            c_category = columns::index(st, "category"), c_kept = columns::index(st, "user_kept"),
            c_added = columns::index(st, "added");
  RunStills stills;
  while (st.step()) {
    const std::string hash = columns::text(st, c_hash);
    const int64_t id = columns::integer(st, c_id);
    const int64_t frame = columns::integer(st, c_frame);
    const auto path = columns::opt_text(st, c_path);
    const auto category = columns::opt_text(st, c_category);
    const auto kept = columns::opt_integer(st, c_kept);
    const auto added = columns::opt_integer(st, c_added);
    auto member = offsets.find(hash);
    // As with moments, a still from a video outside the reel is dropped, and its path is then not
    // collected for granting either.
    if (member == offsets.end()) continue;
    const double time =
        static_cast<double>(frame) / 1000.0 + static_cast<double>(member->second) / 1000.0;
    if (path) stills.paths.push_back(*path);
    stills.rows.emplace_back(time,
                             ResultsStill{id, time, path, category, nullable_flag(kept), flag(added)});
  }
  return stills;
}

// The newest run of the project above the watermark that made stills: one with a still listed.
std::optional<int64_t> newest_stills_run(const EngineDb& db, const Pieces& p,
                                         const std::string& file_hash, int64_t runs_watermark) {
  // Uses the same condition as read_stills, so a run counts here by the stills that would be
  // listed, not by having rows in the table.
  sql::Statement st = db.prepare(
      "SELECT id FROM runs r WHERE file_hash = ?1 AND id > ?2 AND EXISTS (SELECT 1 FROM stills "
      "WHERE run_id = r.id AND " + p.stills + ") ORDER BY id DESC LIMIT 1");
  st.bind(1, file_hash).bind(2, runs_watermark);
  if (!st.step()) return std::nullopt;
  return columns::integer(st, 0);
}

// The newest run of the project above the watermark that wrote a highlight.
std::optional<int64_t> newest_cut_run(const EngineDb& db, const std::string& file_hash,
                                      int64_t runs_watermark) {
  // An empty cut_path counts as no highlight, just as in grant_results.
  sql::Statement st = db.prepare(
      "SELECT id FROM runs WHERE file_hash = ?1 AND id > ?2 AND cut_path IS NOT NULL AND "
      "cut_path != '' ORDER BY id DESC LIMIT 1");
  st.bind(1, file_hash).bind(2, runs_watermark);
  if (!st.step()) return std::nullopt;
  return columns::integer(st, 0);
}

// The page may load the cut and the stills' pictures; the cut's time is read on the way. They
// lie on the output folder's drive: each is looked at first within the wait, and only what
// answered is granted, so a drive that stopped answering holds up the answer that moment alone.
std::optional<uint64_t> grant_results(FileGrants* grants, const RunRow& run,
                                      const RunStills& stills) {
  // The cut and the pictures go into one list so that they are looked at together; `cut` marks the
  // one entry whose written time is wanted.
  struct Made {
    std::string path;
    bool cut = false;
  };
  std::vector<Made> made;
  if (run.cut_path && !run.cut_path->empty()) made.push_back({*run.cut_path, true});
  for (const std::string& path : stills.paths) made.push_back({path, false});
  // The status itself is thrown away: what counts is that the drive answered. A path with nothing
  // behind it can therefore still be granted.
  auto looked = looked_at_within<std::optional<uint64_t>, Made>(made, [](const Made& m) {
    std::error_code ec;
    (void)std::filesystem::symlink_status(m.path, ec);
    return m.cut ? cut_file_written_ms(m.path) : std::nullopt;
  });
  std::optional<uint64_t> written;
  for (size_t i = 0; i < made.size(); ++i) {
    // There are two layers here. The outer one is empty when no answer came in time, the inner one
    // when the written time could not be read.
    if (!looked[i]) continue;
    if (made[i].cut) written = *looked[i];
    // Without grants the loop still runs, as the written time is wanted either way.
    if (grants) grant_file_access(*grants, made[i].path);
  }
  return written;
}

}  // namespace

Results project_results(const EngineDb& db, const std::string& file_hash,
                        std::optional<int64_t> run_id, int64_t runs_watermark, FileGrants* grants) {
  const Pieces p = choose_pieces(db);
  const std::optional<RunRow> run = read_run(db, p, file_hash, run_id, runs_watermark);
  if (!run) return {};

  const std::vector<int64_t> rendered_ids = load_rendered_cut_ids(db, run->id);
  const std::set<int64_t> rendered(rendered_ids.begin(), rendered_ids.end());
  // Both figures start from the same ids, so was_clips and was_seconds describe the very moments
  // that in_video is judged by.
  const RenderedCut was = count_rendered_cut(db, rendered_ids);
  const RunHolds holds = read_run_holds(db, run->id);
  const RenderedCut now = measure_cut(db, p, run->id);
  const std::map<std::string, int64_t> offsets = load_reel_members(db, file_hash).offsets;
  auto moments = read_moments(db, p, run->id, offsets, rendered, holds);
  RunStills stills = read_stills(db, p, run->id, offsets);
  const std::optional<uint32_t> stills_asked = read_stills_asked(db, run->id);
  // A run asked for no stills hides none: the project's stills are still those of its newest
  // run that made some, listed here to be kept, dropped or swapped.
  int64_t stills_run = run->id;
  // A missing stills_asked counts as 0 here. A run that asked for 5 stills and listed none keeps
  // its empty list, and stills_run_id stays its own id.
  if (stills.rows.empty() && stills_asked.value_or(0) == 0) {
    if (auto made = newest_stills_run(db, p, file_hash, runs_watermark)) {
      stills_run = *made;
      stills = read_stills(db, p, stills_run, offsets);
    }
  }
  const AskedAndChose asked = read_asked_and_chose(db, run->id);

  Results results;
  results.run_id = run->id;
  results.user_rating = run->rating;
  results.user_reasons = split_reasons(run->reasons);
  results.run_at = run->run_at;
  results.cut_path = run->cut_path;
  // Must come after the fallback above, so that the pictures granted are those of the stills
  // listed, even when they belong to an older run.
  results.cut_written_ms = grant_results(grants, *run, stills);
  results.output_dir = run->output_dir;
  results.cut_seconds = now.seconds;
  results.clips = now.clips;
  results.stills = by_time(stills.rows);
  results.needs_recut = check_needs_recut(db, run->id);
  results.was_clips = was.clips;
  results.was_seconds = was.seconds;
  results.cut_clips = by_time(moments);
  results.joins = build_run_joins(db, run->id, holds.joins);
  // read_run_featuring names target_presence outside its own error handling, so calling it on a
  // database without that column would make the whole answer fail.
  if (p.presence == "target_presence")
    results.featuring = read_run_featuring(db, run->id, p.in_cut, now.clips);
  results.asked_seconds = asked.asked_seconds;
  results.chose_seconds = asked.chose_seconds;
  results.stills_asked = stills_asked;
  results.stills_run_id = stills_run;
  // Looked up apart from the run shown, so it can name an older run, or a newer one when run_id
  // asked for an older run.
  results.cut_run_id = newest_cut_run(db, file_hash, runs_watermark);

  return results;
}

}  // namespace tovu::library
