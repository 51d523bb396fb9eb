/*
 * Builds the list of current picks with their thumbnails, match counts and time on screen.
 * target_views resolves the members, reads the picks and works out the project length once;
 * target_view then handles one pick. It finds the pick's tracklet, collects bin intervals in reel
 * time from it and from the confirmed matches, and merges them with join_spans. One PeopleDbCache
 * serves the whole call. A people database that is missing or unreadable only costs intervals,
 * while a failing query on the app database ends the call with a CommandError.
 */
#include "people/target_view.hpp"

#include <algorithm>
#include <cmath>

#include "command/command.hpp"
#include "lib/sql_columns.hpp"
#include "people/people_db.hpp"
#include "people/people_members.hpp"
#include "people/targets.hpp"

namespace tovu {

namespace {

constexpr int64_t kStepMs = 500;
constexpr int64_t kLongestGapMs = 1500;

// C++ division rounds toward zero, which would put times just below 0 into bin 0: -1 / 250 is 0,
// while this gives -1.
int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

void add_moment(std::vector<BinInterval>& out, int64_t t_ms) {
  out.push_back(moment_interval(t_ms));
}

// The project's length: the latest recorded member end, else the first member's scan.
std::optional<int64_t> project_length(const PeopleMembers& members, PeopleDbCache& cache) {
  // Once durations are recorded, they alone decide: if no member's end is known the length stays
  // unknown and the scan is not asked.
  if (!members.durations.empty()) {
    std::optional<int64_t> longest;
    for (const auto& m : members.members) {
      if (auto end = member_end_ms(members, m.file_hash)) {
        longest = std::max(longest.value_or(*end), *end);
      }
    }
    return longest;
  }
  const sql::Database* first = cache.get(members.members.front().file_hash);
  return first ? read_meta_int(*first, "duration_ms") : std::nullopt;
}

TargetView target_view(const sql::Database& db, const PeopleMembers& members, PeopleDbCache& cache,
                       const TargetRow& row, std::optional<int64_t> length) {
  int64_t offset = members.offset_of(row.member_hash);
  const sql::Database* people = cache.get(row.member_hash);
  std::optional<int64_t> tracklet;
  // A tracklet can only be set when people is not null; the dereferences of people further down
  // rely on that.
  if (people) tracklet = find_target_tracklet(*people, row.box_id, row.t_ms, row.box, row.cls);

  auto counts =
      db.prepare("SELECT COUNT(*), SUM(verdict = 'yes') FROM target_matches WHERE target_id = ?1");
  counts.bind(1, row.id);
  counts.step();
  int64_t shown = columns::integer(counts, 0);
  // SUM over no rows is NULL, so a pick without matches reads as 0 here, whereas COUNT still
  // returns a row.
  int64_t matched = columns::opt_integer(counts, 1).value_or(0);

  std::vector<BinInterval> intervals;
  if (tracklet) {
    intervals = tracklet_bins(*people, *tracklet, offset);
  } else if (row.box.height() >= kOnScreenHeight) {
    add_moment(intervals, saturating_add(offset, row.t_ms));
  }
  auto confirmed = db.prepare(
      "SELECT member_hash, tracklet FROM target_matches WHERE target_id = ?1 AND "
      "verdict = 'yes'");
  confirmed.bind(1, row.id);
  while (confirmed.step()) {
    std::string member;
    int64_t match_tracklet = 0;
    try {
      member = columns::text(confirmed, 0);
      match_tracklet = columns::integer(confirmed, 1);
    } catch (const sql::Error&) {
      continue;
    }
    // Has to come before offset_of, which would place a match from a video outside the project at
    // offset 0.
    if (!members.has_member(member)) continue;
    const sql::Database* their = cache.get(member);
    if (their == nullptr) continue;
    auto more = tracklet_bins(*their, match_tracklet, members.offset_of(member));
    intervals.insert(intervals.end(), more.begin(), more.end());
  }
  // The pick and its matches may cover the same bins; joining them first keeps shared time from
  // being counted twice.
  Spans spans = join_spans(std::move(intervals), length);
  TargetView view{row.id,
                  row.cls,
                  seconds_of(saturating_add(offset, row.t_ms)),
                  row.box,
                  tracklet ? tracklet_thumb(*people, *tracklet) : std::nullopt,
                  tracklet.has_value(),
                  shown,
                  matched,
                  spans.on_screen_s,
                  {}};
  for (const auto& [start, end] : spans.spans) view.spans.push_back({start, end});
  return view;
}

}  // namespace

// Example: t_ms = 500 covers bins 1 (from 499) to 3 (from 750). At 0 the first bin would be -1 and
// is raised to 0, giving bins 0 to 1.
BinInterval moment_interval(int64_t t_ms) {
  return {std::max<int64_t>(0, floor_div(saturating_add(t_ms, -1), kBinMs)),
          floor_div(saturating_add(t_ms, kBinMs), kBinMs)};
}

std::vector<BinInterval> tracklet_bins(const sql::Database& people, int64_t tracklet,
                                       int64_t offset_ms) {
  std::vector<BinInterval> out;
  try {
    // The order matters, as each gap is measured from the row before.
    auto st = people.prepare("SELECT t_ms, y1 - y0 FROM boxes WHERE tracklet = ?1 ORDER BY t_ms");
    st.bind(1, tracklet);
    std::optional<std::pair<int64_t, double>> previous;
    while (st.step()) {
      int64_t t = 0;
      double h = 0;
      try {
        t = columns::integer(st, 0);
        h = columns::number(st, 1);
      } catch (const sql::Error&) {
        // previous stays as it was, so the next readable row is measured against the last readable
        // one.
        continue;
      }
      if (previous) {
        auto [p, q] = *previous;
        int64_t gap = saturating_add(t, -p);
        // Two boxes at the same time need nothing between them, and after a longer gap the subject
        // is not assumed to have stayed in view.
        if (gap >= 1 && gap <= kLongestGapMs) {
          // Rounds up, so that points lie at most about 500 ms apart: a gap of 500 gives n = 1 and
          // no extra point, 1000 gives n = 2 and one point at its middle.
          int64_t n = (gap + kStepMs - 1) / kStepMs;
          for (int64_t i = 1; i < n; ++i) {
            double share = static_cast<double>(i) / static_cast<double>(n);
            int64_t at = p + static_cast<int64_t>(std::llround(share * static_cast<double>(gap)));
            // The height is interpolated too. Halfway from 0.08 to 0.12 it is 0.10, which counts
            // although the first frame did not.
            if (q + share * (h - q) >= kOnScreenHeight) {
              add_moment(out, saturating_add(at, offset_ms));
            }
          }
        }
      }
      if (h >= kOnScreenHeight) add_moment(out, saturating_add(t, offset_ms));
      // Kept even when the box is too low, since the points of the next gap start from its height.
      previous = std::pair{t, h};
    }
  } catch (const sql::Error&) {
    // An error midway also throws away the intervals gathered so far.
    return {};
  }
  return out;
}

Spans join_spans(std::vector<BinInterval> intervals, std::optional<int64_t> length_ms) {
  // With the intervals sorted by first bin, each needs comparing only with the last joined one.
  std::sort(intervals.begin(), intervals.end());
  std::vector<BinInterval> joined;
  for (auto [first, last] : intervals) {
    if (length_ms) last = std::min(last, floor_div(*length_ms, kBinMs));
    // Drops an interval that starts beyond the capped end.
    if (last < first) continue;
    // The added 1 joins neighbours without a shared bin: 1 to 3 and 4 to 5 become 1 to 5.
    if (!joined.empty() && first <= saturating_add(joined.back().second, 1)) {
      joined.back().second = std::max(joined.back().second, last);
    } else {
      joined.emplace_back(first, last);
    }
  }
  Spans out;
  for (const auto& [a, b] : joined) {
    double start = static_cast<double>(a) * kBinMs / 1000.0;
    // The last bin is included, so the end is where the next one starts: bins 1 to 3 run from 0.25
    // s to 1.0 s and add 0.75 s.
    double end = (static_cast<double>(b) + 1) * kBinMs / 1000.0;
    out.spans.emplace_back(start, end);
    out.on_screen_s += end - start;
  }
  return out;
}

std::vector<TargetView> target_views(const std::string& file_hash) {
  PeopleMembers members = resolve_people_members(file_hash);
  if (!members.app_db || !members.app_db->has_targets()) return {};
  PeopleDbCache cache;
  try {
    std::vector<TargetRow> rows = current_targets(*members.app_db, file_hash);
    std::optional<int64_t> length = project_length(members, cache);
    std::vector<TargetView> out;
    for (const auto& row : rows) {
      // A pick made in a video that is no longer a member of the project is left out of the list.
      if (!members.has_member(row.member_hash)) continue;
      out.push_back(target_view(*members.app_db, members, cache, row, length));
    }
    return out;
  } catch (const sql::Error& e) {
    throw CommandError(e.what());
  }
}

}  // namespace tovu
