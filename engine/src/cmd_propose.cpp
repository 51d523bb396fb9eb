// propose: the best moments not yet proposed or marked, as a new batch of proposals per video.
#include <algorithm>

#include "analysis.hpp"
#include "commands.hpp"
#include "db.hpp"
#include "knobs.hpp"
#include "media.hpp"
#include "output.hpp"

namespace tovu::standin {
namespace {

// Picks the best-scoring windows that don't clash with stored proposals or labels, and inserts
// them as new proposals. Windows from all the videos compete in one list, so the count is a total
// for the reel, not for each video. Spans, batch numbers and ordinals are kept in vectors indexed
// by the video's place in the footage, which is what a window's member refers to.
struct Span {
  int64_t start_ms, end_ms;
};

// The query must take the hash as ?1 and return start and end as its first two columns.
std::vector<Span> spans_of(const sql::Database& db, const char* sql, const std::string& hash) {
  std::vector<Span> spans;
  auto st = db.prepare(sql);
  st.bind(1, hash);
  while (st.step()) spans.push_back({st.int64(0), st.int64(1)});
  return spans;
}

// Lower bounds are inclusive: 0.66 is high, 0.65 and 0.4 are mid, 0.39 is low.
std::string proposal_band(double score) {
  return score >= 0.66 ? "high" : score >= 0.4 ? "mid" : "low";
}

}  // namespace

int run_propose(const Args& args) {
  long long count = args.integer("count").value_or(5);
  if (count < 1) throw UsageError("--count needs at least 1");
  sql::Database db = open_engine_db();
  Footage footage = open_footage(args.positional);
  std::vector<Analysis> analyses;
  for (size_t i = 0; i < footage.members.size(); ++i) {
    const Source& s = footage.members[i];
    auto cached = load_cached_analysis(s.hash, false);
    if (!cached) {
      // Each video fills an equal share of the bar: halfway through the third of four gives 0.5 +
      // 0.5 / 4 = 0.625.
      double base = static_cast<double>(i) / static_cast<double>(footage.members.size());
      cached = analyse_source(s, false, [&](double f) {
        progress_fraction("analyse", base + f / static_cast<double>(footage.members.size()));
      });
      save_analysis(s.hash, false, *cached);
    }
    analyses.push_back(*cached);
  }
  progress_fraction("analyse", 1.0);

  progress("propose");
  std::vector<Window> windows = make_windows(footage, analyses, std::nullopt, std::nullopt);
  score_windows(windows, footage, weights_for("balanced", ""));
  std::vector<std::vector<Span>> taken, marked;
  for (const auto& s : footage.members) {
    taken.push_back(
        spans_of(db, "SELECT start_ms, end_ms FROM proposals WHERE file_hash = ?1", s.hash));
    marked.push_back(
        spans_of(db, "SELECT start_ms, end_ms FROM labels WHERE file_hash = ?1", s.hash));
  }
  std::vector<size_t> picked;
  // Fewer than count may be picked, even none, when the windows run out.
  for (size_t i : by_score(windows)) {
    if (picked.size() >= static_cast<size_t>(count)) break;
    const Window& w = windows[i];
    bool clash = false;
    for (const auto& t : taken[w.member])
      clash = clash || (w.start_ms < t.end_ms && t.start_ms < w.end_ms);
    // A label rules out a window only when it covers all of it: 0–4000 blocks 1000–3000, but
    // 2000–4000 does not.
    for (const auto& l : marked[w.member])
      clash = clash || (l.start_ms <= w.start_ms && l.end_ms >= w.end_ms);
    if (clash) continue;
    picked.push_back(i);
    // Keeps later picks of this same job from overlapping this one.
    taken[w.member].push_back({w.start_ms, w.end_ms});
  }
  {
    sql::Transaction tx(db, true);
    record_reel(db, footage);
    std::vector<std::string> batch(footage.members.size());
    std::vector<int64_t> ordinal(footage.members.size(), 0);
    for (size_t m = 0; m < footage.members.size(); ++m) {
      // Batches that are empty or hold a non-digit are passed over, and the cast compares numbers,
      // so 10 ranks above 9.
      auto st = db.prepare(
          "SELECT MAX(CAST(batch AS INTEGER)) FROM proposals WHERE file_hash = ?1 AND batch != '' "
          "AND batch NOT GLOB '*[^0-9]*'");
      st.bind(1, footage.members[m].hash);
      // MAX over no rows gives null, so a video's first batch is 1.
      int64_t highest = st.step() && !st.is_null(0) ? st.int64(0) : 0;
      batch[m] = std::to_string(highest + 1);
    }
    std::string created = now_text();
    for (size_t i : picked) {
      const Window& w = windows[i];
      const Source& s = footage.members[w.member];
      insert_row(db, "proposals",
                 {{"file_hash", s.hash},
                  {"source_file", s.path},
                  {"batch", batch[w.member]},
                  {"ordinal", ++ordinal[w.member]},
                  {"start_ms", w.start_ms},
                  {"end_ms", w.end_ms},
                  {"score", w.score},
                  {"band", proposal_band(w.score)},
                  {"verdict", std::monostate{}},
                  {"created_at", created}});
    }
    tx.commit();
  }
  log_line("propose: " + std::to_string(picked.size()) + " new moments");
  progress("done", {{"added", picked.size()}});
  return 0;
}

}  // namespace tovu::standin
