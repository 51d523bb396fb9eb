// The candidate moments of a run: the footage probed and measured, the fence, the windows the
// user forced (--at times or marks), and every candidate scored and told to the app.
#include <algorithm>
#include <cmath>

#include "output.hpp"
#include "run_steps.hpp"

namespace tovu::standin {

// Ends are exclusive: 0 to 1000 and 1000 to 2000 in one member only touch, so both can be chosen.
// Windows of different members never overlap, as their times are local to each member.
bool overlaps(const Window& a, const Window& b) {
  return a.member == b.member && a.start_ms < b.end_ms && b.start_ms < a.end_ms;
}

namespace {

// Windows centred on each --at time, merged where they touch.
std::vector<Window> windows_at(const Footage& footage, const std::vector<double>& times) {
  // Half a window in milliseconds: seconds times 1000, halved. A 4 s window gives 2000 on each
  // side of the asked time.
  auto half = static_cast<int64_t>(std::llround(window_length_s(footage.total_s) * 500));
  std::vector<Window> spans;
  for (double t : times) {
    auto at_ms = static_cast<int64_t>(std::llround(std::max(0.0, t) * 1000));
    size_t m = 0;
    // The times count along the whole reel, so the member is the last one starting at or before
    // the time. This relies on the members' offsets ascending.
    for (size_t i = 0; i < footage.members.size(); ++i) {
      if (footage.members[i].offset_ms <= at_ms) m = i;
    }
    const Source& s = footage.members[m];
    // A time past the member's end is pulled back to it, so one beyond the whole reel gives a
    // window at the end of the last member.
    int64_t local = std::clamp<int64_t>(at_ms - s.offset_ms, 0, s.duration_ms);
    Window w;
    w.member = m;
    // A window is cut off at its member's edges, not shifted, so a time near an edge gets a
    // shorter one. Less than half a second is dropped without a word.
    w.start_ms = std::max<int64_t>(0, local - half);
    w.end_ms = std::min(s.duration_ms, local + half);
    if (w.end_ms - w.start_ms >= 500) spans.push_back(w);
  }
  // The times may come in any order; once sorted, the merge below need only look at the last
  // window it kept.
  std::sort(spans.begin(), spans.end(), [](const Window& a, const Window& b) {
    return a.member != b.member ? a.member < b.member : a.start_ms < b.start_ms;
  });
  std::vector<Window> merged;
  for (const auto& w : spans) {
    // Touching windows merge too, unlike in overlaps. 1000 to 5000 and 4000 to 8000 become 1000 to
    // 8000. The larger end is kept because a window cut short at an edge may end no later than the
    // one before.
    if (!merged.empty() && merged.back().member == w.member && w.start_ms <= merged.back().end_ms) {
      merged.back().end_ms = std::max(merged.back().end_ms, w.end_ms);
    } else {
      merged.push_back(w);
    }
  }
  return merged;
}

// The user's positive marks on the members, merged, as windows.
std::vector<Window> windows_from_marks(const sql::Database& db, const Footage& footage) {
  std::vector<Window> spans;
  for (size_t m = 0; m < footage.members.size(); ++m) {
    // A mark without a kind counts as positive. The order by start lets the marks be merged as
    // they are read.
    auto st = db.prepare(
        "SELECT start_ms, end_ms FROM labels WHERE file_hash = ?1 AND (kind IS NULL OR kind = "
        "'positive') ORDER BY start_ms");
    st.bind(1, footage.members[m].hash);
    while (st.step()) {
      Window w;
      w.member = m;
      // Marks are held to the member's length before they are measured, so one lying wholly past
      // the end comes out negative and is skipped.
      w.start_ms = std::max<int64_t>(0, st.int64(0));
      w.end_ms = std::min(footage.members[m].duration_ms, st.int64(1));
      if (w.end_ms - w.start_ms < 500) continue;
      if (!spans.empty() && spans.back().member == m && w.start_ms <= spans.back().end_ms) {
        spans.back().end_ms = std::max(spans.back().end_ms, w.end_ms);
      } else {
        spans.push_back(w);
      }
    }
  }
  return spans;
}

}  // namespace

// --from/--to, else the stored source range.
Fence read_fence(const sql::Database& db, const Footage& footage, const Args& args) {
  Fence fence{args.number("from"), args.number("to")};
  // Either flag sets the stored range aside as a whole: with --from alone the end stays open, even
  // if a stored end exists.
  if (fence.from_s || fence.to_s || !has_table(db, "source_ranges")) return fence;
  auto st = db.prepare("SELECT start_ms, end_ms FROM source_ranges WHERE file_hash = ?1");
  st.bind(1, footage.hash);
  if (st.step()) {
    // Each stored side may be null, which leaves that side of the fence open.
    if (auto start = st.opt_int64(0)) fence.from_s = static_cast<double>(*start) / 1000;
    if (auto end = st.opt_int64(1)) fence.to_s = static_cast<double>(*end) / 1000;
  }
  return fence;
}

namespace {

Json reel_span(const Footage& footage, const Window& w) {
  Json span = Json::object();
  span["title"] = nullptr;
  span["start_s"] = round2(w.reel_start_s(footage));
  span["end_s"] = round2(w.reel_end_s(footage));
  return span;
}

}  // namespace

Footage probe_footage(const Args& args) {
  progress("probe");
  Footage footage = open_footage(args.positional);
  progress_fraction("probe", 1.0, {{"file_hash", footage.hash}});
  return footage;
}

// The measures of every member: those a run made ahead left (with --use-premade), else
// measured now and kept for the next run.
std::vector<Analysis> analyse_members(const Footage& footage, const Args& args) {
  // Runs parallel to the members, with an empty place for each one that has to be measured.
  std::vector<std::optional<Analysis>> cached;
  // Starts from the flag, so the closing log line appears only when the flag was given and every
  // member was found.
  bool all_cached = args.has("use-premade");
  for (const auto& m : footage.members) {
    cached.push_back(args.has("use-premade") ? load_cached_analysis(m.hash, args.has("fast"))
                                             : std::nullopt);
    all_cached = all_cached && cached.back().has_value();
  }
  std::vector<Analysis> analyses;
  for (size_t i = 0; i < footage.members.size(); ++i) {
    if (cached[i]) {
      analyses.push_back(*cached[i]);
      continue;
    }
    // Each member fills an equal share of the progress whatever its length: the second of four
    // runs from 0.25 to 0.5. Members taken from the cache report nothing, so the fraction can
    // jump.
    double base = static_cast<double>(i) / static_cast<double>(footage.members.size());
    double share = 1.0 / static_cast<double>(footage.members.size());
    analyses.push_back(analyse_source(footage.members[i], args.has("fast"), [&](double f) {
      progress_fraction("analyse", base + f * share);
    }));
    // Kept under the same hash and fast flag that the lookup above uses, so a later run must match
    // both to find it.
    save_analysis(footage.members[i].hash, args.has("fast"), analyses.back());
  }
  if (all_cached) log_line("analysis: taken from the run made ahead");
  return analyses;
}

namespace {

// The windows the user forced: the marks with --only-manual, else the --at times.
std::vector<Window> forced_windows(const sql::Database& db, const Footage& footage,
                                   const Args& args, const ProcessAsk& ask) {
  // Marks win over --at times when both are given. Having none fails the job, since an empty list
  // would let the run fall back to choosing moments by score.
  if (args.has("only-manual")) {
    std::vector<Window> forced = windows_from_marks(db, footage);
    if (forced.empty()) {
      throw JobError{1, "There are no marked moments to make a highlight from. Mark some first."};
    }
    return forced;
  }
  if (!ask.at_times.empty()) return windows_at(footage, ask.at_times);
  return {};
}

}  // namespace

// The candidate moments: the fence's windows no forced one covers, then the forced ones;
// scored and in member time order.
std::vector<Moment> candidate_moments(const sql::Database& db, const Footage& footage,
                                      const std::vector<Analysis>& analyses, const Fence& fence,
                                      const Args& args, const ProcessAsk& ask) {
  // The fence is applied to these windows only; forced ones are kept even outside it.
  std::vector<Window> windows = make_windows(footage, analyses, fence.from_s, fence.to_s);
  std::vector<Window> forced = forced_windows(db, footage, args, ask);
  std::vector<Moment> moments;
  for (const auto& w : windows) {
    bool covered = false;
    // Any overlap at all drops the automatic window, so the same footage is not offered twice.
    for (const auto& f : forced) covered = covered || overlaps(w, f);
    if (!covered) {
      Moment m;
      m.window = w;
      moments.push_back(m);
    }
  }
  // Taken by value because the measures are filled in here: forced windows come with times only,
  // and they need their features before scoring.
  for (auto w : forced) {
    w.f = span_features(analyses[w.member], w.start_ms, w.end_ms);
    Moment m;
    m.window = w;
    m.forced = true;
    moments.push_back(m);
  }
  if (moments.empty()) {
    throw JobError{1, "That part of the video is too short to find moments in."};
  }
  // All windows are scored in one call, forced ones included. The copies keep the order of the
  // moments, so each score goes back by index; sorting must wait until that is done.
  std::vector<Window> scored;
  for (const auto& m : moments) scored.push_back(m.window);
  score_windows(scored, footage, weights_for(ask.prefer, ask.focus));
  for (size_t i = 0; i < moments.size(); ++i) moments[i].window.score = scored[i].score;
  // Later steps hold moments by their index and moments_in_cut reads them in this order, so it
  // decides the order of the cut.
  std::sort(moments.begin(), moments.end(), [](const Moment& a, const Moment& b) {
    return a.window.member != b.window.member ? a.window.member < b.window.member
                                              : a.window.start_ms < b.window.start_ms;
  });
  return moments;
}

// Tells the app the twelve best candidates.
void announce_candidates(const std::vector<Moment>& moments, const Footage& footage) {
  std::vector<Window> ranked_windows;
  for (const auto& m : moments) ranked_windows.push_back(m.window);
  // Gives places in the copied list, which are the same places in the moments.
  std::vector<size_t> order = by_score(ranked_windows);
  Json maybe = Json::array();
  for (size_t i = 0; i < order.size() && i < 12; ++i) {
    maybe.push_back(reel_span(footage, moments[order[i]].window));
  }
  progress("candidates", {{"maybe", maybe}});
}

}  // namespace tovu::standin
