#include "library/library.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "cuts/cut_rules.hpp"
#include "folders/app_db.hpp"
#include "lib/digest.hpp"
#include "lib/sql_columns.hpp"
#include "library/forgotten.hpp"
#include "library/listing.hpp"
#include "sets/unanswered.hpp"
#include "settings/settings_file.hpp"

namespace tovu::library {
namespace {

// Every place that names a project, with when it did: runs, marks, proposals, then reels and
// files only opened when the database has them.
constexpr const char* kReelSources = R"(
    UNION ALL
    SELECT r.file_hash,
           COALESCE((SELECT m.source_file FROM reel_members m
                     WHERE m.reel_hash = r.file_hash
                     ORDER BY m.position LIMIT 1), ''),
           r.created_at
    FROM reels r)";
constexpr const char* kOpenedSources = R"(
    UNION ALL
    SELECT file_hash, source_file, last_opened_at FROM opened)";

struct Pieces {
  std::string reel_sources, opened_sources;
  std::string reel_name = "NULL", reel_clips = "0", reel_duration = "NULL",
              opened_duration = "NULL";
  cuts::CutRules rules;
};

Pieces probe(const EngineDb& db) {
  Pieces p;
  if (db.has_reels()) {
    p.reel_sources = kReelSources;
    p.reel_name = "(SELECT e.name FROM reels e WHERE e.file_hash = s.file_hash)";
    p.reel_clips = "(SELECT COUNT(*) FROM reel_members m WHERE m.reel_hash = s.file_hash)";
    p.reel_duration = "(SELECT e.duration_s FROM reels e WHERE e.file_hash = s.file_hash)";
  }
  if (db.has_table("opened")) {
    p.opened_sources = kOpenedSources;
    p.opened_duration = "(SELECT o.duration_s FROM opened o WHERE o.file_hash = s.file_hash)";
  }
  p.rules = cuts::cut_rules_for(db);
  // The user's additions count only where stills know them too.
  if (!db.has_stills_user_added()) {
    p.rules = {"auto_selected = 1", "COALESCE(cut_start_ms, start_ms)",
               "COALESCE(cut_end_ms, end_ms)"};
  }
  return p;
}

// One statement gives every project with its figures. Run figures come from the newest run
// above the watermark only: a video analysed nine times has not got nine times the moments,
// and a stills-only run chooses moments without making a cut (made_cut tells them apart).
// Stills count only the frames written, not every one considered.
std::string statement(const Pieces& p) {
  const std::string above = runs_above_watermark("r");
  const std::string newest_run = "(SELECT r.id FROM runs r WHERE r.file_hash = s.file_hash AND " +
                                 above + " ORDER BY r.id DESC LIMIT 1)";
  return R"(
WITH sources AS (
    SELECT file_hash, source_file, created_at FROM runs
    UNION ALL
    SELECT file_hash, source_file, created_at FROM labels
    UNION ALL
    SELECT file_hash, source_file, created_at FROM proposals)" +
         p.reel_sources + p.opened_sources + R"(
)
SELECT
    s.file_hash AS file_hash,
    MAX(s.source_file) AS source_file,
    MAX(s.created_at) AS last_seen,
    )" + p.reel_name +
         R"( AS reel_name,
    )" + p.reel_clips +
         R"( AS clips,
    (SELECT COUNT(*) FROM runs r WHERE r.file_hash = s.file_hash AND )" +
         above + R"() AS run_count,
    (SELECT COUNT(*) FROM labels l WHERE l.file_hash = s.file_hash
        AND l.kind = 'positive') AS label_count,
    (SELECT COUNT(*) FROM segments g WHERE g.run_id = )" +
         newest_run + R"() AS segment_count,
    (SELECT COUNT(*) FROM segments g WHERE g.auto_selected = 1
        AND g.run_id = )" +
         newest_run + R"() AS clip_count,
    (SELECT r.cut_path IS NOT NULL FROM runs r
        WHERE r.file_hash = s.file_hash AND )" +
         above + R"(
        ORDER BY r.id DESC LIMIT 1) AS made_cut,
    (SELECT SUM()" +
         p.rules.cut_end + " - " + p.rules.cut_start + R"() FROM segments g
        WHERE )" +
         p.rules.in_cut + R"( AND g.run_id = (SELECT r.id FROM runs r
            WHERE r.file_hash = s.file_hash AND )" +
         above + R"( AND r.cut_path IS NOT NULL
            ORDER BY r.id DESC LIMIT 1)) AS cut_ms,
    (SELECT COUNT(*) FROM stills t WHERE t.output_path IS NOT NULL
        AND t.run_id = )" +
         newest_run + R"() AS still_count,
    (SELECT COUNT(*) FROM proposals p WHERE p.file_hash = s.file_hash
        AND )" +
         kUnanswered +
         R"() AS pending_verdicts,
    (SELECT COUNT(*) FROM proposals p WHERE p.file_hash = s.file_hash
        AND p.verdict = 'yes') AS verdicts_yes,
    (SELECT COUNT(*) FROM proposals p WHERE p.file_hash = s.file_hash
        AND p.verdict = 'no') AS verdicts_no,
    COALESCE(
        (SELECT r.duration_s FROM runs r WHERE r.file_hash = s.file_hash AND )" +
         above + R"(
            ORDER BY r.id DESC LIMIT 1),
        )" +
         p.reel_duration +
         R"(,
        )" +
         p.opened_duration +
         R"(
    ) AS duration_s
FROM sources s
GROUP BY s.file_hash
ORDER BY last_seen DESC
)";
}

// The statement's columns by name.
class Columns {
 public:
  explicit Columns(const sql::Statement& st) : st_(st) {
    for (int i = 0; i < st.column_count(); ++i) index_[st.column_name(i)] = i;
  }
  int operator[](const char* name) const { return index_.at(name); }
  int64_t integer(const char* name) const { return columns::integer(st_, (*this)[name]); }

 private:
  const sql::Statement& st_;
  std::map<std::string, int> index_;
};

Json entry_of(const sql::Statement& st, const Columns& c) {
  std::string file_hash = columns::text(st, c["file_hash"]);
  std::string source_file = columns::text(st, c["source_file"]);
  std::optional<std::string> reel_name = columns::opt_text(st, c["reel_name"]);
  std::string file_name = reel_name ? *reel_name : name_of_source(source_file);
  std::optional<int64_t> cut_ms = columns::opt_integer(st, c["cut_ms"]);
  Json e = Json::object();
  e["file_hash"] = file_hash;
  e["source_file"] = source_file;
  e["name"] = file_name;
  e["file_name"] = file_name;
  e["present"] = source_present(source_file);
  e["duration_s"] = finite_or_null(columns::opt_number(st, c["duration_s"]).value_or(0.0));
  e["run_count"] = c.integer("run_count");
  e["segment_count"] = c.integer("segment_count");
  e["clip_count"] = c.integer("clip_count");
  e["made_cut"] = columns::opt_integer(st, c["made_cut"]).value_or(0) != 0;
  e["cut_seconds"] = cut_ms ? static_cast<double>(*cut_ms) / 1000.0 : 0.0;
  e["still_count"] = c.integer("still_count");
  e["label_count"] = c.integer("label_count");
  e["pending_verdicts"] = c.integer("pending_verdicts");
  e["verdicts_yes"] = c.integer("verdicts_yes");
  e["verdicts_no"] = c.integer("verdicts_no");
  auto last_seen = columns::opt_text(st, c["last_seen"]);
  e["last_seen"] = last_seen ? Json(*last_seen) : Json(nullptr);
  e["clips"] = c.integer("clips");
  write_strip(e, file_hash);
  return e;
}

// The reels with at least one member whose file is gone.
std::set<std::string> reels_missing_a_member(const sql::Database& db) {
  std::set<std::string> missing;
  sql::Statement st = db.prepare("SELECT reel_hash, source_file FROM reel_members");
  while (st.step()) {
    std::string reel = columns::text(st, 0);
    if (!source_present(columns::text(st, 1))) missing.insert(std::move(reel));
  }
  return missing;
}

}  // namespace

Json library() {
  return cuts::in_database_words([]() -> Json {
    Json list = Json::array();
    std::optional<EngineDb> db = cuts::open_db_if_made();
    if (!db) return list;
    Settings settings = load_settings();

    sql::Statement st = db->prepare(statement(probe(*db)));
    st.bind_named(":forgotten", build_forgotten_runs_json(settings.forgotten));
    std::optional<Columns> names;
    bool has_reel = false;
    while (st.step()) {
      if (!names) names.emplace(st);
      list.push_back(entry_of(st, *names));
      has_reel = has_reel || list.back()["clips"].get<int64_t>() > 0;
    }

    if (has_reel) {
      std::set<std::string> missing = reels_missing_a_member(*db);
      for (Json& e : list) {
        if (e["clips"].get<int64_t>() > 0)
          e["present"] = !missing.count(e["file_hash"].get<std::string>());
      }
    }

    const auto& hidden = settings.hidden_recents;
    if (!hidden.empty()) {
      Json kept = Json::array();
      for (Json& e : list) {
        if (std::find(hidden.begin(), hidden.end(), e["file_hash"].get<std::string>()) ==
            hidden.end())
          kept.push_back(std::move(e));
      }
      list = std::move(kept);
    }

    for (Json& e : list) {
      auto named = settings.project_names.find(e["file_hash"].get<std::string>());
      if (named != settings.project_names.end() && !named->second.name.empty())
        e["name"] = named->second.name;
    }
    return list;
  });
}

Json library_if_changed(const std::optional<std::string>& known) {
  Json list = library();
  Blake2b16 digest;
  digest.update(list.dump());
  std::string tag = digest.hex_digest();
  const bool same = known && *known == tag;
  return Json{{"tag", std::move(tag)}, {"entries", same ? Json(nullptr) : std::move(list)}};
}

}  // namespace tovu::library
