/*
 * Loads a reel's members in order and maps a reel-time range onto one member's own time. A file
 * without member rows becomes a single endless member at offset 0, so locate_reel_member needs no
 * special case for it. That fallback also meets its demand for a non-empty list.
 */
#include "reel/reel_members.hpp"

#include <algorithm>

#include "lib/sql_columns.hpp"
#include "folders/app_db.hpp"

namespace tovu {
namespace {

// Saturating arithmetic: a damaged database must not overflow the mapping.
int64_t sat_add(int64_t a, int64_t b) {
  int64_t r;
  // A sum overflows only when both signs agree, so b alone tells which end was passed.
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kMemberWithoutEnd : INT64_MIN;
  return r;
}
int64_t sat_sub(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kMemberWithoutEnd : INT64_MIN;
  return r;
}

}  // namespace

ReelLayout load_reel_members(const EngineDb& db, const std::string& file_hash) {
  ReelLayout layout;
  if (db.has_reels()) {
    auto st = db.prepare(
        "SELECT file_hash, source_file, offset_ms, duration_ms FROM reel_members "
        "WHERE reel_hash = ?1 ORDER BY position");
    st.bind(1, file_hash);
    while (st.step()) {
      layout.members.push_back(
          ReelMember{columns::text(st, 0), columns::text(st, 1),
                     columns::integer(st, 2), columns::integer(st, 3)});
    }
  }
  if (layout.members.empty()) {
    layout.members.push_back(ReelMember{file_hash, "", 0, kMemberWithoutEnd});
  }
  for (const auto& m : layout.members) layout.offsets[m.file_hash] = m.offset_ms;
  return layout;
}

MemberSpan locate_reel_member(const std::vector<ReelMember>& members, int64_t start_ms,
                              int64_t end_ms) {
  // Searching backwards finds the last member starting at or before start_ms; a start before them
  // all keeps the first.
  const ReelMember* chosen = &members.front();
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->offset_ms <= start_ms) {
      chosen = &*it;
      break;
    }
  }
  // A negative duration becomes 0, since clamp needs its bounds in order.
  int64_t duration = std::max<int64_t>(chosen->duration_ms, 0);
  int64_t local_start = std::clamp<int64_t>(sat_sub(start_ms, chosen->offset_ms), 0, duration);
  // With offset 0 and duration 60000, the range 50000 to 70000 is cut to 50000 to 60000.
  int64_t local_end = std::min(duration, sat_add(local_start, sat_sub(end_ms, start_ms)));
  return MemberSpan{chosen->file_hash, chosen->source_file, local_start, local_end};
}

}  // namespace tovu
