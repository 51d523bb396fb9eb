#include "library/results.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "cuts/cut_rules.hpp"
#include "cuts/finish.hpp"
#include "folders/app_db.hpp"
#include "lib/sql_columns.hpp"
#include "lib/text.hpp"
#include "library/run_figures.hpp"
#include "library/time_order.hpp"
#include "reel/reel_members.hpp"

namespace tovu::library {
namespace {

// The statement pieces for a database of this age.
struct Pieces {
  std::string run_columns;
  bool full_edits = false;
  std::string in_cut = "auto_selected = 1";
  std::string listed = "auto_selected = 1";
  std::string stills = "chosen = 1 AND output_path IS NOT NULL";
  std::string added = "NULL";
  std::string from = "COALESCE(cut_start_ms, start_ms)";
  std::string to = "COALESCE(cut_end_ms, end_ms)";
  std::string presence = "NULL";
};

Pieces choose_pieces(const EngineDb& db) {
  Pieces p;
  p.run_columns = db.has_run_ratings()
                      ? "id, created_at, cut_path, output_dir, user_rating, user_reasons"
                      : "id, created_at, cut_path, output_dir, NULL, NULL";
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

std::optional<bool> nullable_flag(const std::optional<int64_t>& value) {
  return value ? std::optional<bool>(*value != 0) : std::nullopt;
}

std::vector<std::string> split_reasons(const std::optional<std::string>& reasons) {
  std::vector<std::string> pieces;
  if (!reasons) return pieces;
  size_t start = 0;
  while (start <= reasons->size()) {
    size_t comma = reasons->find(',', start);
    if (comma == std::string::npos) comma = reasons->size();
    std::string piece = trim(std::string_view(*reasons).substr(start, comma - start));
    if (!piece.empty()) pieces.push_back(piece);
    start = comma + 1;
  }
  return pieces;
}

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

}  // namespace

Results project_results(const EngineDb& db, const std::string& file_hash,
                        std::optional<int64_t> run_id, int64_t runs_watermark, FileGrants* grants) {
  Pieces p = choose_pieces(db);

  sql::Statement run_st = db.prepare(
      "SELECT " + p.run_columns +
      " FROM runs WHERE file_hash = ?1 AND (?2 IS NULL OR id = ?2) AND (?2 IS NOT NULL OR id > "
      "?3) ORDER BY id DESC LIMIT 1");
  run_st.bind(1, file_hash).bind(2, run_id).bind(3, runs_watermark);
  if (!run_st.step()) return {};
  const int64_t run = columns::integer(run_st, 0);
  const std::string run_at = columns::text(run_st, 1);
  const std::optional<std::string> cut_path = columns::opt_text(run_st, 2);
  const std::optional<std::string> output_dir = columns::opt_text(run_st, 3);
  const std::optional<int64_t> rating = columns::opt_integer(run_st, 4);
  const std::optional<std::string> reasons = columns::opt_text(run_st, 5);

  std::vector<int64_t> rendered_ids = load_rendered_cut_ids(db, run);
  std::set<int64_t> rendered(rendered_ids.begin(), rendered_ids.end());
  RenderedCut was = count_rendered_cut(db, rendered_ids);

  std::optional<cuts::RunJoins> joins;
  std::map<int64_t, CurrentHold> current_holds;
  std::set<int64_t> rendered_holds;
  std::map<int64_t, int64_t> rendered_hold_of;
  if (db.has_holds()) {
    try {
      joins = cuts::read_run_joins(db, run);
    } catch (const sql::Error&) {
    }
  }
  if (joins) {
    sql::Statement st = db.prepare(
        "SELECT h.segment_id, h.id, h.status, h.quality FROM holds h JOIN segments s ON s.id = "
        "h.segment_id WHERE s.run_id = ?1 AND h.current = 1 ORDER BY h.id");
    st.bind(1, run);
    while (st.step())
      current_holds[columns::integer(st, 0)] = {
          columns::integer(st, 1), hold_word(columns::text(st, 2), columns::opt_text(st, 3))};
    rendered_holds.insert(joins->rendered_holds.begin(), joins->rendered_holds.end());
    if (!joins->rendered_holds.empty()) {
      sql::Statement held =
          db.prepare("SELECT segment_id, id FROM holds WHERE id IN (" +
                     sql_placeholders(joins->rendered_holds.size()) + ") ORDER BY id");
      for (size_t i = 0; i < joins->rendered_holds.size(); ++i)
        held.bind(static_cast<int>(i + 1), joins->rendered_holds[i]);
      while (held.step()) rendered_hold_of[columns::integer(held, 0)] = columns::integer(held, 1);
    }
  }

  int64_t clips = 0;
  double cut_seconds = 0;
  {
    sql::Statement st = db.prepare("SELECT COUNT(*), SUM(" + p.to + " - " + p.from +
                                   ") FROM segments WHERE run_id = ?1 AND " + p.in_cut);
    st.bind(1, run);
    if (st.step()) {
      clips = st.int64(0);
      cut_seconds = st.is_null(1) ? 0.0 : st.real(1) / 1000.0;
    }
  }

  const std::map<std::string, int64_t> offsets = load_reel_members(db, file_hash).offsets;

  std::vector<std::pair<double, ResultsClip>> moments;
  {
    sql::Statement st = db.prepare(
        "SELECT id, file_hash, " + p.from + " AS from_ms, " + p.to + "   AS to_ms, " +
        "COALESCE(cut_start_ms, start_ms)" + " AS video_from_ms, " +
        "COALESCE(cut_end_ms, end_ms)" + "   AS video_to_ms, user_kept, " + p.added +
        " AS added, " + p.presence + " AS presence, (" + p.added +
        " = 1 AND heuristic_score IS NULL) AS marked FROM segments WHERE run_id = ?1 AND " +
        p.listed + " ORDER BY from_ms");
    st.bind(1, run);
    const int c_id = columns::index(st, "id"), c_hash = columns::index(st, "file_hash"),
              c_from = columns::index(st, "from_ms"), c_to = columns::index(st, "to_ms"),
              c_vfrom = columns::index(st, "video_from_ms"),
              c_vto = columns::index(st, "video_to_ms"), c_kept = columns::index(st, "user_kept"),
              c_added = columns::index(st, "added"), c_presence = columns::index(st, "presence"),
              c_marked = columns::index(st, "marked");
    while (st.step()) {
      const int64_t id = columns::integer(st, c_id);
      const std::string hash = columns::text(st, c_hash);
      const int64_t from = columns::integer(st, c_from), to = columns::integer(st, c_to);
      const int64_t vfrom = columns::integer(st, c_vfrom), vto = columns::integer(st, c_vto);
      const auto kept = columns::opt_integer(st, c_kept);
      const auto added = columns::opt_integer(st, c_added);
      const auto marked = columns::opt_integer(st, c_marked);
      const auto presence = columns::opt_number(st, c_presence);
      auto member = offsets.find(hash);
      if (member == offsets.end()) continue;
      const double offset = static_cast<double>(member->second) / 1000.0;
      const bool trimmed = from != vfrom || to != vto;
      const bool in_video = rendered.count(id) > 0;
      auto hold = current_holds.find(id);
      auto rendered_hold = rendered_hold_of.find(id);
      const double start_s = static_cast<double>(from) / 1000.0 + offset;
      ResultsClip clip;
      clip.id = id;
      clip.start_s = start_s;
      clip.end_s = static_cast<double>(to) / 1000.0 + offset;
      clip.trimmed = trimmed;
      if (trimmed && in_video) {
        clip.saved_start_s = static_cast<double>(vfrom) / 1000.0 + offset;
        clip.saved_end_s = static_cast<double>(vto) / 1000.0 + offset;
      }
      clip.kept = nullable_flag(kept);
      clip.added = flag(added);
      clip.marked = flag(marked);
      clip.in_video = in_video;
      if (hold != current_holds.end()) {
        clip.hold = hold->second.word;
        clip.hold_id = hold->second.id;
        clip.held_in_video = rendered_holds.count(hold->second.id) > 0;
      }
      if (rendered_hold != rendered_hold_of.end()) clip.rendered_hold_id = rendered_hold->second;
      clip.presence = presence;
      moments.emplace_back(start_s, std::move(clip));
    }
  }

  std::vector<std::pair<double, ResultsStill>> stills;
  std::vector<std::string> still_paths;
  {
    sql::Statement st = db.prepare(
        "SELECT id, file_hash, frame_ms, output_path, category, user_kept, " + p.added +
        " AS added FROM stills WHERE run_id = ?1 AND " + p.stills + " ORDER BY frame_ms");
    st.bind(1, run);
    const int c_id = columns::index(st, "id"), c_hash = columns::index(st, "file_hash"),
              c_frame = columns::index(st, "frame_ms"), c_path = columns::index(st, "output_path"),
              c_category = columns::index(st, "category"), c_kept = columns::index(st, "user_kept"),
              c_added = columns::index(st, "added");
    while (st.step()) {
      const std::string hash = columns::text(st, c_hash);
      const int64_t id = columns::integer(st, c_id);
      const int64_t frame = columns::integer(st, c_frame);
      const auto path = columns::opt_text(st, c_path);
      const auto category = columns::opt_text(st, c_category);
      const auto kept = columns::opt_integer(st, c_kept);
      const auto added = columns::opt_integer(st, c_added);
      auto member = offsets.find(hash);
      if (member == offsets.end()) continue;
      const double time =
          static_cast<double>(frame) / 1000.0 + static_cast<double>(member->second) / 1000.0;
      if (path) still_paths.push_back(*path);
      stills.emplace_back(time,
                          ResultsStill{id, time, path, category, nullable_flag(kept), flag(added)});
    }
  }

  AskedAndChose asked = read_asked_and_chose(db, run);
  std::optional<uint32_t> stills_asked = read_stills_asked(db, run);
  std::optional<uint64_t> written = cut_file_written_ms(cut_path);
  bool needs_recut = check_needs_recut(db, run);
  std::optional<JoinsFigure> joins_figure = build_run_joins(db, run, joins);
  std::optional<Featuring> featuring;
  if (p.presence == "target_presence") featuring = read_run_featuring(db, run, p.in_cut, clips);

  if (grants) {
    if (cut_path && !cut_path->empty()) grant_file_access(*grants, *cut_path);
    for (const std::string& path : still_paths) grant_file_access(*grants, path);
  }

  Results results;
  results.run_id = run;
  results.user_rating = rating;
  results.user_reasons = split_reasons(reasons);
  results.run_at = run_at;
  results.cut_path = cut_path;
  results.cut_written_ms = written;
  results.output_dir = output_dir;
  results.cut_seconds = cut_seconds;
  results.clips = clips;
  results.stills = by_time(stills);
  results.needs_recut = needs_recut;
  results.was_clips = was.clips;
  results.was_seconds = was.seconds;
  results.cut_clips = by_time(moments);
  results.joins = std::move(joins_figure);
  results.featuring = std::move(featuring);
  results.asked_seconds = asked.asked_seconds;
  results.chose_seconds = asked.chose_seconds;
  results.stills_asked = stills_asked;
  return results;
}

}  // namespace tovu::library
