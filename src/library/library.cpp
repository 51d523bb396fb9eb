#include "library/library.hpp"

#include <algorithm>
#include <filesystem>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "cuts/cut_rules.hpp"
#include "folders/app_db.hpp"
#include "folders/work_dir.hpp"
#include "lib/digest.hpp"
#include "lib/sql_columns.hpp"
#include "library/forgotten.hpp"
#include "library/listing.hpp"
#include "sets/unanswered.hpp"
#include "settings/settings_file.hpp"

namespace tovu::library {
namespace {

namespace fs = std::filesystem;

// What the statement takes from the tables a database may lack, and the cut's rules at its
// level.
struct Pieces {
  bool reels = false, opened = false;
  cuts::CutRules rules;
};

Pieces probe(const EngineDb& db) {
  Pieces p;
  p.reels = db.has_reels();
  p.opened = db.has_table("opened");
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
//
// Each table is read once: the runs grouped by video give each its newest run above the
// watermark (and its newest with a cut), the moments and stills of just those runs are
// counted in one grouped pass each, and marks and proposals in one pass each. Every source
// gives one row per video to `figures`, the figures it knows in its own columns, and the
// grouping gathers each video's rows into its entry.
std::string statement(const Pieces& p) {
  const std::string above = run_above_mark("r", "f");
  std::string sql = R"(
WITH
marks AS MATERIALIZED ()" +
                    std::string(kForgottenMarks) +
                    R"(),
kept AS (
    SELECT r.file_hash,
           MAX(r.source_file) AS source_file,
           MAX(r.created_at) AS last_seen,
           COUNT(CASE WHEN )" +
                    above + R"( THEN 1 END) AS run_count,
           MAX(CASE WHEN )" +
                    above + R"( THEN r.id END) AS newest,
           MAX(CASE WHEN )" +
                    above + R"( AND r.cut_path IS NOT NULL THEN r.id END) AS cut_run
    FROM runs r LEFT JOIN marks f ON f.file_hash = r.file_hash
    GROUP BY r.file_hash
),
moments AS (
    SELECT run_id,
           COUNT(*) AS segment_count,
           COUNT(CASE WHEN auto_selected = 1 THEN 1 END) AS clip_count,
           SUM(CASE WHEN )" +
                    p.rules.in_cut + " THEN " + p.rules.cut_end + " - " + p.rules.cut_start +
                    R"( END) AS cut_ms
    FROM segments
    WHERE run_id IN (SELECT newest FROM kept UNION SELECT cut_run FROM kept)
    GROUP BY run_id
),
written AS (
    SELECT run_id, COUNT(*) AS still_count
    FROM stills
    WHERE output_path IS NOT NULL AND run_id IN (SELECT newest FROM kept)
    GROUP BY run_id
),
figures (file_hash, source_file, last_seen, reel_name, run_count, label_count, segment_count,
         clip_count, made_cut, cut_ms, still_count, pending_verdicts, verdicts_yes, verdicts_no,
         run_duration, reel_duration, opened_duration) AS (
    SELECT k.file_hash, k.source_file, k.last_seen, NULL, k.run_count, NULL,
           n.segment_count, n.clip_count,
           CASE WHEN k.newest IS NOT NULL THEN nr.cut_path IS NOT NULL END,
           c.cut_ms, w.still_count, NULL, NULL, NULL, nr.duration_s, NULL, NULL
    FROM kept k
    LEFT JOIN runs nr ON nr.id = k.newest
    LEFT JOIN moments n ON n.run_id = k.newest
    LEFT JOIN moments c ON c.run_id = k.cut_run
    LEFT JOIN written w ON w.run_id = k.newest
    UNION ALL
    SELECT l.file_hash, MAX(l.source_file), MAX(l.created_at), NULL, NULL,
           COUNT(CASE WHEN l.kind = 'positive' THEN 1 END),
           NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL
    FROM labels l
    GROUP BY l.file_hash
    UNION ALL
    SELECT p.file_hash, MAX(p.source_file), MAX(p.created_at), NULL, NULL, NULL,
           NULL, NULL, NULL, NULL, NULL,
           COUNT(CASE WHEN )" +
                    kUnanswered + R"( THEN 1 END),
           COUNT(CASE WHEN p.verdict = 'yes' THEN 1 END),
           COUNT(CASE WHEN p.verdict = 'no' THEN 1 END),
           NULL, NULL, NULL
    FROM proposals p
    GROUP BY p.file_hash)";
  if (p.reels) {
    sql += R"(
    UNION ALL
    SELECT e.file_hash,
           COALESCE((SELECT m.source_file FROM reel_members m
                     WHERE m.reel_hash = e.file_hash
                     ORDER BY m.position LIMIT 1), ''),
           e.created_at, e.name,
           NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, e.duration_s, NULL
    FROM reels e)";
  }
  if (p.opened) {
    sql += R"(
    UNION ALL
    SELECT o.file_hash, o.source_file, o.last_opened_at, NULL,
           NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, o.duration_s
    FROM opened o)";
  }
  const std::string clips =
      p.reels ? "(SELECT COUNT(*) FROM reel_members m WHERE m.reel_hash = s.file_hash)" : "0";
  sql += R"(
)
SELECT
    s.file_hash AS file_hash,
    MAX(s.source_file) AS source_file,
    MAX(s.last_seen) AS last_seen,
    MAX(s.reel_name) AS reel_name,
    )" + clips +
         R"( AS clips,
    COALESCE(MAX(s.run_count), 0) AS run_count,
    COALESCE(MAX(s.label_count), 0) AS label_count,
    COALESCE(MAX(s.segment_count), 0) AS segment_count,
    COALESCE(MAX(s.clip_count), 0) AS clip_count,
    MAX(s.made_cut) AS made_cut,
    MAX(s.cut_ms) AS cut_ms,
    COALESCE(MAX(s.still_count), 0) AS still_count,
    COALESCE(MAX(s.pending_verdicts), 0) AS pending_verdicts,
    COALESCE(MAX(s.verdicts_yes), 0) AS verdicts_yes,
    COALESCE(MAX(s.verdicts_no), 0) AS verdicts_no,
    COALESCE(MAX(s.run_duration), MAX(s.reel_duration), MAX(s.opened_duration)) AS duration_s
FROM figures s
GROUP BY s.file_hash
ORDER BY last_seen DESC, s.file_hash DESC
)";
  return sql;
}

// Where the statement's columns are, looked up once.
struct Columns {
  explicit Columns(const sql::Statement& st)
      : file_hash(columns::index(st, "file_hash")),
        source_file(columns::index(st, "source_file")),
        reel_name(columns::index(st, "reel_name")),
        cut_ms(columns::index(st, "cut_ms")),
        duration_s(columns::index(st, "duration_s")),
        run_count(columns::index(st, "run_count")),
        segment_count(columns::index(st, "segment_count")),
        clip_count(columns::index(st, "clip_count")),
        made_cut(columns::index(st, "made_cut")),
        still_count(columns::index(st, "still_count")),
        label_count(columns::index(st, "label_count")),
        pending_verdicts(columns::index(st, "pending_verdicts")),
        verdicts_yes(columns::index(st, "verdicts_yes")),
        verdicts_no(columns::index(st, "verdicts_no")),
        last_seen(columns::index(st, "last_seen")),
        clips(columns::index(st, "clips")) {}
  int file_hash, source_file, reel_name, cut_ms, duration_s, run_count, segment_count, clip_count,
      made_cut, still_count, label_count, pending_verdicts, verdicts_yes, verdicts_no, last_seen,
      clips;
};

// One row of the statement, read and checked column by column.
struct Row {
  std::string file_hash, source_file;
  std::optional<std::string> reel_name, last_seen;
  std::optional<int64_t> cut_ms, made_cut;
  std::optional<double> duration_s;
  int64_t run_count, segment_count, clip_count, still_count, label_count, pending_verdicts,
      verdicts_yes, verdicts_no, clips;
};

Row row_of(const sql::Statement& st, const Columns& c) {
  Row r;
  r.file_hash = columns::text(st, c.file_hash);
  r.source_file = columns::text(st, c.source_file);
  r.reel_name = columns::opt_text(st, c.reel_name);
  r.cut_ms = columns::opt_integer(st, c.cut_ms);
  r.duration_s = columns::opt_number(st, c.duration_s);
  r.run_count = columns::integer(st, c.run_count);
  r.segment_count = columns::integer(st, c.segment_count);
  r.clip_count = columns::integer(st, c.clip_count);
  r.made_cut = columns::opt_integer(st, c.made_cut);
  r.still_count = columns::integer(st, c.still_count);
  r.label_count = columns::integer(st, c.label_count);
  r.pending_verdicts = columns::integer(st, c.pending_verdicts);
  r.verdicts_yes = columns::integer(st, c.verdicts_yes);
  r.verdicts_no = columns::integer(st, c.verdicts_no);
  r.last_seen = columns::opt_text(st, c.last_seen);
  r.clips = columns::integer(st, c.clips);
  return r;
}

// An object written key after key. Its keys are distinct by construction, so each goes in at
// the end, without the search an insertion by key makes, into room made for all of them.
class Fields {
 public:
  explicit Fields(size_t count) : object_(Json::object()) { pairs().reserve(count); }
  Fields& add(const char* key, Json value) {
    pairs().emplace_back(key, std::move(value));
    return *this;
  }
  Json take() { return std::move(object_); }

 private:
  Json::object_t::Container& pairs() { return object_.get_ref<Json::object_t&>(); }
  Json object_;
};

constexpr size_t kEntryKeys = 20;

// What the disk says of a project: whether its source is there, and its strip.
struct OnDisk {
  bool present = false;
  Strip strip;
};

// A stat and a manifest read for each project: for thousands of them, spread over a few
// threads, each taking its own stretch of the rows.
std::vector<OnDisk> look_on_disk(const std::vector<Row>& rows, const fs::path& media) {
  constexpr size_t kRowsPerThread = 500;
  constexpr size_t kMostThreads = 4;
  std::vector<OnDisk> found(rows.size());
  auto look = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
      found[i] = {source_present(rows[i].source_file), strip_of(media, rows[i].file_hash)};
  };
  const size_t threads = std::clamp<size_t>(rows.size() / kRowsPerThread, 1, kMostThreads);
  const size_t stretch = (rows.size() + threads - 1) / threads;
  std::vector<std::future<void>> others;
  for (size_t t = 1; t < threads; ++t) {
    others.push_back(std::async(std::launch::async, look, std::min(rows.size(), t * stretch),
                                std::min(rows.size(), (t + 1) * stretch)));
  }
  look(0, std::min(rows.size(), stretch));
  for (auto& other : others) other.get();
  return found;
}

Json entry_of(Row& r, const std::string* given_name, OnDisk& disk) {
  std::string file_name = r.reel_name ? std::move(*r.reel_name) : name_of_source(r.source_file);
  Fields e(kEntryKeys);
  e.add("file_hash", std::move(r.file_hash))
      .add("source_file", std::move(r.source_file))
      .add("name", given_name ? *given_name : file_name)
      .add("file_name", std::move(file_name))
      .add("present", disk.present)
      .add("duration_s", finite_or_null(r.duration_s.value_or(0.0)))
      .add("run_count", r.run_count)
      .add("segment_count", r.segment_count)
      .add("clip_count", r.clip_count)
      .add("made_cut", r.made_cut.value_or(0) != 0)
      .add("cut_seconds", r.cut_ms ? static_cast<double>(*r.cut_ms) / 1000.0 : 0.0)
      .add("still_count", r.still_count)
      .add("label_count", r.label_count)
      .add("pending_verdicts", r.pending_verdicts)
      .add("verdicts_yes", r.verdicts_yes)
      .add("verdicts_no", r.verdicts_no)
      .add("last_seen", or_null(r.last_seen))
      .add("clips", r.clips)
      .add("strip", std::move(disk.strip.strip))
      .add("strip_path", std::move(disk.strip.strip_path));
  return e.take();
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
    const std::unordered_set<std::string> hidden(settings.hidden_recents.begin(),
                                                 settings.hidden_recents.end());
    const fs::path media = resolve_work_dir() / "media";

    sql::Statement st = db->prepare(statement(probe(*db)));
    st.bind_named(":forgotten", build_forgotten_runs_json(settings.forgotten));
    std::optional<Columns> names;
    std::vector<Row> rows;
    std::vector<const std::string*> given;  // the name the user gave each, if any
    bool has_reel = false;
    while (st.step()) {
      if (!names) names.emplace(st);
      Row r = row_of(st, *names);
      has_reel = has_reel || r.clips > 0;
      if (hidden.count(r.file_hash)) continue;
      auto named = settings.project_names.find(r.file_hash);
      const bool has_name = named != settings.project_names.end() && !named->second.name.empty();
      given.push_back(has_name ? &named->second.name : nullptr);
      rows.push_back(std::move(r));
    }

    std::vector<OnDisk> disk = look_on_disk(rows, media);
    std::vector<size_t> reels;  // the entries of reels with members
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].clips > 0) reels.push_back(i);
      list.push_back(entry_of(rows[i], given[i], disk[i]));
    }

    // A reel is there when every member is.
    if (has_reel) {
      std::set<std::string> missing = reels_missing_a_member(*db);
      for (size_t i : reels) {
        Json& e = list[i];
        e["present"] = !missing.count(e["file_hash"].get<std::string>());
      }
    }
    return list;
  });
}

Json library_if_changed(const std::optional<std::string>& known) {
  Json list = library();
  Blake2b16 digest;
  // The text the list is answered as: a path that is not UTF-8 is written with replacements.
  digest.update(to_compact(list));
  std::string tag = digest.hex_digest();
  const bool same = known && *known == tag;
  return Json{{"tag", std::move(tag)}, {"entries", same ? Json(nullptr) : std::move(list)}};
}

}  // namespace tovu::library
