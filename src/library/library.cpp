#include "library/library.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cuts/cut_rules.hpp"
#include "folders/app_db.hpp"
#include "folders/work_dir.hpp"
#include "lib/digest.hpp"
#include "lib/json_fields.hpp"
#include "lib/sql_columns.hpp"
#include "library/forgotten.hpp"
#include "library/listing.hpp"
#include "library/run_figures.hpp"
#include "sets/unanswered.hpp"
#include "settings/settings_file.hpp"

namespace tovu::library {
namespace {

namespace fs = std::filesystem;

// Which of the tables a database may lack it has, and the cut's rules at its level.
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

// The projects a query reads: every one, or just those of a page (a JSON array of their
// hashes, bound to :only), so that a page costs its own projects' rows and not the library's.
struct Only {
  std::optional<std::string> hashes;
  std::string holds(const char* column) const {
    return hashes ? std::string(column) + " IN (SELECT value FROM json_each(:only))"
                  : std::string("1");
  }
  void bind(sql::Statement& st) const {
    if (hashes) st.bind_named(":only", *hashes);
  }
};

// A project as the tables tell it. Run figures come from the newest run above the watermark
// only: a video analysed nine times has not got nine times the moments, and a stills-only run
// chooses moments without making a cut (made_cut tells them apart). Stills count only the
// frames written, not every one considered.
struct Row {
  std::string file_hash;
  std::string source_file;  // the greatest path any table gives it
  std::string last_seen;    // the latest time any table names it
  std::optional<std::string> reel_name;
  std::optional<int64_t> newest, cut_run;  // its newest run above the watermark, and with a cut
  std::optional<int64_t> stills_run;       // and its newest above it that wrote stills
  std::optional<int64_t> made_cut, cut_ms;
  std::optional<double> run_duration, reel_duration, opened_duration;
  int64_t run_count = 0, segment_count = 0, clip_count = 0, still_count = 0, label_count = 0,
          pending_verdicts = 0, verdicts_yes = 0, verdicts_no = 0, clips = 0;
};

// The projects gathered from one pass over each table, in one read of the database: each table
// grouped by video (or the moments and stills by run, for just the runs that count), and the
// groups put together here by file hash.
class Gathered {
 public:
  // The project of that hash, named by a source at that path and time.
  Row& named(std::string file_hash, std::string source_file, std::string seen) {
    auto [at, added] = index_.try_emplace(file_hash, rows_.size());
    if (added) {
      Row& r = rows_.emplace_back();
      r.file_hash = std::move(file_hash);
      r.source_file = std::move(source_file);
      r.last_seen = std::move(seen);
      return r;
    }
    Row& r = rows_[at->second];
    if (r.source_file < source_file) r.source_file = std::move(source_file);
    if (r.last_seen < seen) r.last_seen = std::move(seen);
    return r;
  }
  Row* find(const std::string& file_hash) {
    auto at = index_.find(file_hash);
    return at == index_.end() ? nullptr : &rows_[at->second];
  }
  std::vector<Row>& rows() { return rows_; }

 private:
  std::vector<Row> rows_;
  std::unordered_map<std::string, size_t> index_;
};

// Each video's runs: the greatest path and latest time, how many lie above its watermark, its
// newest above it and its newest with a cut, and of the newest whether it made a cut and its
// length. The marks are joined once, not searched for each run.
void gather_runs(const EngineDb& db, const std::string& forgotten, const Only& only,
                 Gathered& g) {
  const std::string above = run_above_mark("r", "f");
  sql::Statement st = db.prepare(R"(
WITH marks AS MATERIALIZED ()" + std::string(kForgottenMarks) +
                                 R"(),
kept AS (
    SELECT r.file_hash,
           MAX(r.source_file) AS source_file,
           MAX(r.created_at) AS last_seen,
           COUNT(CASE WHEN )" + above +
                                 R"( THEN 1 END) AS run_count,
           MAX(CASE WHEN )" + above +
                                 R"( THEN r.id END) AS newest,
           MAX(CASE WHEN )" + above +
                                 R"( AND r.cut_path IS NOT NULL THEN r.id END) AS cut_run,
           MAX(CASE WHEN )" + above +
                                 R"( AND EXISTS (SELECT 1 FROM stills t WHERE t.run_id = r.id
               AND t.output_path IS NOT NULL) THEN r.id END) AS stills_run
    FROM runs r LEFT JOIN marks f ON f.file_hash = r.file_hash
    WHERE )" + only.holds("r.file_hash") + R"(
    GROUP BY r.file_hash
)
SELECT k.file_hash, k.source_file, k.last_seen, k.run_count, k.newest, k.cut_run,
       CASE WHEN k.newest IS NOT NULL THEN n.cut_path IS NOT NULL END, n.duration_s, k.stills_run
FROM kept k LEFT JOIN runs n ON n.id = k.newest)");
  st.bind_named(":forgotten", forgotten);
  only.bind(st);
  while (st.step()) {
    Row& r = g.named(columns::text(st, 0), columns::text(st, 1), columns::text(st, 2));
    r.run_count = columns::integer(st, 3);
    r.newest = columns::opt_integer(st, 4);
    r.cut_run = columns::opt_integer(st, 5);
    r.made_cut = columns::opt_integer(st, 6);
    r.run_duration = columns::opt_number(st, 7);
    r.stills_run = columns::opt_integer(st, 8);
  }
}

// The ids as a JSON array, bound to :runs.
std::string id_list(const std::vector<int64_t>& ids) {
  std::string text = "[";
  for (int64_t id : ids) {
    if (text.size() > 1) text += ',';
    text += std::to_string(id);
  }
  return text + ']';
}

// The moments of each project's newest run (how many, how many the engine chose) and of its
// newest run with a cut (the cut's length), and the stills written of its newest run (or, when
// that run was asked for none, of its newest run that wrote some): one grouped pass each over
// just those runs.
void gather_run_figures(const EngineDb& db, const cuts::CutRules& rules, Gathered& g) {
  std::unordered_map<int64_t, Row*> by_newest, by_cut;
  std::vector<int64_t> either, with_stills;
  for (Row& r : g.rows()) {
    if (r.newest) {
      by_newest.emplace(*r.newest, &r);
      either.push_back(*r.newest);
    }
    if (r.cut_run) {
      by_cut.emplace(*r.cut_run, &r);
      if (r.cut_run != r.newest) either.push_back(*r.cut_run);
    }
    if (r.stills_run) with_stills.push_back(*r.stills_run);
  }
  if (either.empty()) return;

  sql::Statement moments = db.prepare(
      "SELECT run_id, COUNT(*), COUNT(CASE WHEN auto_selected = 1 THEN 1 END), "
      "SUM(CASE WHEN " +
      rules.in_cut + " THEN " + rules.cut_end + " - " + rules.cut_start +
      " END) FROM segments WHERE run_id IN (SELECT value FROM json_each(:runs)) GROUP BY run_id");
  moments.bind_named(":runs", id_list(either));
  while (moments.step()) {
    const int64_t run = columns::integer(moments, 0);
    if (auto n = by_newest.find(run); n != by_newest.end()) {
      n->second->segment_count = columns::integer(moments, 1);
      n->second->clip_count = columns::integer(moments, 2);
    }
    if (auto c = by_cut.find(run); c != by_cut.end())
      c->second->cut_ms = columns::opt_integer(moments, 3);
  }

  sql::Statement stills = db.prepare(
      "SELECT run_id, COUNT(*) FROM stills WHERE output_path IS NOT NULL "
      "AND run_id IN (SELECT value FROM json_each(:runs)) GROUP BY run_id");
  stills.bind_named(":runs", id_list(with_stills));
  std::unordered_map<int64_t, int64_t> written;
  while (stills.step()) written[columns::integer(stills, 0)] = columns::integer(stills, 1);
  // A newest run that wrote no stills counts those of the newest that did, unless it was asked
  // for some: a run asked for none hides none of the project's stills.
  for (Row& r : g.rows()) {
    if (r.stills_run &&
        (r.stills_run == r.newest || read_stills_asked(db, *r.newest).value_or(0) == 0))
      r.still_count = written[*r.stills_run];
  }
}

// Each video's marks (how many say "keep this") and proposals (how many wait for an answer, how
// many were taken and refused).
void gather_marks_and_proposals(const EngineDb& db, const Only& only, Gathered& g) {
  sql::Statement marks = db.prepare(
      "SELECT file_hash, MAX(source_file), MAX(created_at), "
      "COUNT(CASE WHEN kind = 'positive' THEN 1 END) FROM labels WHERE " +
      only.holds("file_hash") + " GROUP BY file_hash");
  only.bind(marks);
  while (marks.step()) {
    g.named(columns::text(marks, 0), columns::text(marks, 1), columns::text(marks, 2)).label_count =
        columns::integer(marks, 3);
  }
  sql::Statement proposals = db.prepare(
      std::string("SELECT p.file_hash, MAX(p.source_file), MAX(p.created_at), "
                  "COUNT(CASE WHEN ") +
      kUnanswered +
      " THEN 1 END), COUNT(CASE WHEN p.verdict = 'yes' THEN 1 END), "
      "COUNT(CASE WHEN p.verdict = 'no' THEN 1 END) FROM proposals p WHERE " +
      only.holds("p.file_hash") + " GROUP BY p.file_hash");
  only.bind(proposals);
  while (proposals.step()) {
    Row& r = g.named(columns::text(proposals, 0), columns::text(proposals, 1),
                     columns::text(proposals, 2));
    r.pending_verdicts = columns::integer(proposals, 3);
    r.verdicts_yes = columns::integer(proposals, 4);
    r.verdicts_no = columns::integer(proposals, 5);
  }
}

// Reels (named by their first member's path, when made) and files only opened, where the
// database has them; and how many members each hash has as a reel.
void gather_reels_and_opened(const EngineDb& db, const Pieces& p, const Only& only,
                             Gathered& g) {
  if (p.reels) {
    sql::Statement reels = db.prepare(R"(
SELECT e.file_hash,
       COALESCE((SELECT m.source_file FROM reel_members m
                 WHERE m.reel_hash = e.file_hash
                 ORDER BY m.position LIMIT 1), ''),
       e.created_at, e.name, e.duration_s
FROM reels e WHERE )" + only.holds("e.file_hash"));
    only.bind(reels);
    while (reels.step()) {
      Row& r = g.named(columns::text(reels, 0), columns::text(reels, 1), columns::text(reels, 2));
      r.reel_name = columns::opt_text(reels, 3);
      r.reel_duration = columns::opt_number(reels, 4);
    }
  }
  if (p.opened) {
    sql::Statement opened =
        db.prepare("SELECT file_hash, source_file, last_opened_at, duration_s FROM opened WHERE " +
                   only.holds("file_hash"));
    only.bind(opened);
    while (opened.step()) {
      g.named(columns::text(opened, 0), columns::text(opened, 1), columns::text(opened, 2))
          .opened_duration = columns::opt_number(opened, 3);
    }
  }
  if (p.reels) {
    sql::Statement members =
        db.prepare("SELECT reel_hash, COUNT(*) FROM reel_members WHERE " +
                   only.holds("reel_hash") + " GROUP BY reel_hash");
    only.bind(members);
    while (members.step()) {
      if (Row* r = g.find(columns::text(members, 0))) r->clips = columns::integer(members, 1);
    }
  }
}

// The list's order: the latest time first, at the same time the greater hash first.
bool newer(const std::string& seen_a, const std::string& hash_a, const std::string& seen_b,
           const std::string& hash_b) {
  return seen_a != seen_b ? seen_a > seen_b : hash_a > hash_b;
}

// Every project the database knows (or those `only` names), newest first.
std::vector<Row> gather(const EngineDb& db, const Pieces& p, const std::string& forgotten,
                        const Only& only) {
  Gathered g;
  gather_runs(db, forgotten, only, g);
  gather_run_figures(db, p.rules, g);
  gather_marks_and_proposals(db, only, g);
  gather_reels_and_opened(db, p, only, g);
  std::vector<Row> rows = std::move(g.rows());
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return newer(a.last_seen, a.file_hash, b.last_seen, b.file_hash);
  });
  return rows;
}

// A map by text that finds a key from a view of it, without making a string of each row's.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// The text of a column as a view, valid until the next step (empty for NULL where `nullable`);
// any other value fails as columns::text fails, in the database's words.
std::string_view text_view(const sql::Statement& st, int col, bool nullable) {
  const int type = st.column_type(col);
  if (type != SQLITE_TEXT && !(nullable && type == SQLITE_NULL)) columns::text(st, col);
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.handle(), col));
  return text ? std::string_view(text, sqlite3_column_bytes(st.handle(), col)) : std::string_view();
}

// The hashes of a page, as the JSON array `Only` binds: each project's latest time from one
// pass over each table's hashes and times (none of the figures), put in the list's order, the
// hidden left out, and the page taken after its start.
std::string page_hashes(const EngineDb& db, const Pieces& p,
                        const std::unordered_set<std::string>& hidden, const LibraryPage& page) {
  std::vector<std::string> sources = {"SELECT file_hash, created_at FROM runs",
                                      "SELECT file_hash, created_at FROM labels",
                                      "SELECT file_hash, created_at FROM proposals"};
  if (p.reels) sources.push_back("SELECT file_hash, created_at FROM reels");
  if (p.opened) sources.push_back("SELECT file_hash, last_opened_at FROM opened");
  std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> latest;
  for (const std::string& query : sources) {
    sql::Statement st = db.prepare(query);
    while (st.step()) {
      const std::string_view hash = text_view(st, 0, false), seen = text_view(st, 1, true);
      auto at = latest.find(hash);
      if (at == latest.end())
        latest.emplace(std::string(hash), std::string(seen));
      else if (at->second < seen)
        at->second.assign(seen);
    }
  }
  struct Seen {
    std::string seen, hash;
  };
  std::vector<Seen> all;
  all.reserve(latest.size());
  for (auto& [hash, seen] : latest)
    if (!hidden.count(hash)) all.push_back({std::move(seen), hash});
  std::sort(all.begin(), all.end(),
            [](const Seen& a, const Seen& b) { return newer(a.seen, a.hash, b.seen, b.hash); });
  auto from = all.begin();
  if (page.after) {
    const LibraryAfter& after = *page.after;
    from = std::partition_point(all.begin(), all.end(), [&](const Seen& s) {
      return !newer(after.last_seen, after.file_hash, s.seen, s.hash);
    });
  }
  const size_t left = static_cast<size_t>(all.end() - from);
  const size_t count = page.limit ? std::min<size_t>(*page.limit, left) : left;
  Json hashes = Json::array();
  for (auto at = from; at != from + static_cast<std::ptrdiff_t>(count); ++at)
    hashes.push_back(std::move(at->hash));
  return to_compact(hashes);
}

// What the disk says of a project: whether its source is there, and its strip.
struct OnDisk {
  bool present = false;
  PreviewStrip strip;
};

// A manifest read for each project: for thousands of them, spread over a few threads, each
// taking its own stretch of the rows; and whether its video is there.
std::vector<OnDisk> look_on_disk(const std::vector<Row>& rows, const fs::path& media) {
  constexpr size_t kRowsPerThread = 500;
  constexpr size_t kMostThreads = 4;
  std::vector<OnDisk> found(rows.size());
  auto look = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) found[i].strip = preview_strip(media, rows[i].file_hash);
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
  std::vector<std::string> sources;
  sources.reserve(rows.size());
  for (const Row& row : rows) sources.push_back(row.source_file);
  std::vector<bool> present = sources_present(std::move(sources));
  for (size_t i = 0; i < rows.size(); ++i) found[i].present = present[i];
  return found;
}

LibraryEntry entry_of(Row& r, const std::string* given_name, OnDisk& disk) {
  LibraryEntry e;
  e.file_name = r.reel_name ? std::move(*r.reel_name) : name_of_source(r.source_file);
  e.name = given_name ? *given_name : e.file_name;
  e.file_hash = std::move(r.file_hash);
  e.source_file = std::move(r.source_file);
  e.present = disk.present;
  const double duration = r.run_duration    ? *r.run_duration
                          : r.reel_duration ? *r.reel_duration
                                            : r.opened_duration.value_or(0.0);
  if (std::isfinite(duration)) e.duration_s = duration;
  e.run_count = r.run_count;
  e.segment_count = r.segment_count;
  e.clip_count = r.clip_count;
  e.made_cut = r.made_cut.value_or(0) != 0;
  e.cut_seconds = r.cut_ms ? static_cast<double>(*r.cut_ms) / 1000.0 : 0.0;
  e.still_count = r.still_count;
  e.label_count = r.label_count;
  e.pending_verdicts = r.pending_verdicts;
  e.verdicts_yes = r.verdicts_yes;
  e.verdicts_no = r.verdicts_no;
  e.last_seen = std::move(r.last_seen);
  e.clips = r.clips;
  e.strip = std::move(disk.strip.strip);
  e.strip_path = std::move(disk.strip.strip_path);
  return e;
}

// Each reel's members' sources, as (reel, source) pairs.
std::vector<std::pair<std::string, std::string>> reel_member_sources(const sql::Database& db,
                                                                     const Only& only) {
  std::vector<std::pair<std::string, std::string>> members;
  sql::Statement st = db.prepare("SELECT reel_hash, source_file FROM reel_members WHERE " +
                                 only.holds("reel_hash"));
  only.bind(st);
  while (st.step()) members.emplace_back(columns::text(st, 0), columns::text(st, 1));
  return members;
}

}  // namespace

std::vector<LibraryEntry> library(const LibraryPage& page,
                                  const std::function<void()>& while_looking) {
  Settings settings;
  // The rows in one read of the database, let go of (and the database closed) before any file
  // is looked at: a video on a disk that answers slowly keeps no writer waiting.
  std::vector<Row> rows;
  std::vector<const std::string*> given;  // the name the user gave each, if any
  std::vector<std::pair<std::string, std::string>> members;
  bool any_reel = false;
  const bool made = cuts::in_database_words([&] {
    std::optional<EngineDb> db = cuts::open_db_if_made();
    if (!db) return false;
    settings = load_settings();
    const std::unordered_set<std::string> hidden(settings.hidden_recents.begin(),
                                                 settings.hidden_recents.end());
    const Pieces p = probe(*db);
    sql::Transaction one_read(*db);
    Only only;
    if (page.limit || page.after) only.hashes = page_hashes(*db, p, hidden, page);
    for (Row& r : gather(*db, p, build_forgotten_runs_json(settings.forgotten), only)) {
      if (hidden.count(r.file_hash)) continue;
      auto named = settings.project_names.find(r.file_hash);
      const bool has_name = named != settings.project_names.end() && !named->second.name.empty();
      given.push_back(has_name ? &named->second.name : nullptr);
      any_reel = any_reel || r.clips > 0;
      rows.push_back(std::move(r));
    }
    if (any_reel) members = reel_member_sources(*db, only);
    one_read.commit();
    return true;
  });
  std::vector<LibraryEntry> list;
  if (!made) return list;
  if (while_looking) while_looking();

  std::vector<OnDisk> disk = look_on_disk(rows, resolve_work_dir() / "media");
  list.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) list.push_back(entry_of(rows[i], given[i], disk[i]));

  // A reel is there when every member is.
  if (any_reel) {
    std::vector<std::string> sources;
    for (const auto& member : members) sources.push_back(member.second);
    std::vector<bool> present = sources_present(std::move(sources));
    std::set<std::string> missing;
    for (size_t i = 0; i < members.size(); ++i)
      if (!present[i]) missing.insert(members[i].first);
    for (LibraryEntry& e : list)
      if (e.clips > 0) e.present = !missing.count(e.file_hash);
  }
  return list;
}

TaggedLibrary library_if_changed(const std::optional<std::string>& known,
                                 const LibraryPage& page) {
  TaggedLibrary answer;
  answer.entries = library(page);
  Blake2b16 digest;
  // The text the list is answered as: a path that is not UTF-8 is written with replacements.
  digest.update(to_compact(write_json(*answer.entries)));
  answer.tag = digest.hex_digest();
  if (known && *known == answer.tag) answer.entries.reset();
  return answer;
}

}  // namespace tovu::library
