/*
 * Works out which videos a project consists of and where each sits in reel time, and does the
 * millisecond arithmetic around that. resolve_people_members fills one PeopleMembers from the app
 * database, or from the hash alone while there is none; candidate_members and member_end_ms only
 * read it. Sums and distances stop at the ends of the 64-bit range instead of overflowing.
 */
#include "people/people_members.hpp"

#include <cmath>
#include <limits>
#include <variant>

#include "command/command.hpp"
#include "folders/app_db.hpp"

namespace tovu {

namespace {
constexpr int64_t kProbeMs = 260;
}

int64_t PeopleMembers::offset_of(const std::string& hash) const {
  // An unknown hash gives the same 0 as a member at the very start; has_member tells the two
  // apart.
  auto it = offsets.find(hash);
  return it == offsets.end() ? 0 : it->second;
}

int64_t saturating_add(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) {
    // Only operands of the same sign can overflow, so the sign of b tells which limit was passed.
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return r;
}

int64_t distance_ms(int64_t a, int64_t b) {
  int64_t d;
  // The minimum has no positive counterpart, so negating it below would overflow.
  if (__builtin_sub_overflow(a, b, &d) || d == std::numeric_limits<int64_t>::min()) {
    return std::numeric_limits<int64_t>::max();
  }
  return d < 0 ? -d : d;
}

int64_t ms_from_seconds(double seconds) {
  // Example: 0.0625 s is 62.5 ms and becomes 63.
  double ms = std::round(std::max(seconds * 1000.0, 0.0));
  if (ms >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(ms);
}

std::optional<EngineDb> open_app_db_or_fail() {
  AppDb opened = open_app_db();
  if (auto* error = std::get_if<std::string>(&opened)) throw CommandError(*error);
  if (auto* db = std::get_if<EngineDb>(&opened)) return std::move(*db);
  return std::nullopt;
}

PeopleMembers resolve_people_members(const std::string& file_hash) {
  PeopleMembers out;
  out.app_db = open_app_db_or_fail();
  if (!out.app_db) {
    // The video stands as its own only member, which keeps the list non-empty; project_length
    // takes its front without asking.
    out.members.push_back(ReelMember{file_hash, "", 0, kMemberWithoutEnd});
    out.offsets[file_hash] = 0;
    return out;
  }
  try {
    ReelLayout layout = load_reel_members(*out.app_db, file_hash);
    out.members = std::move(layout.members);
    out.offsets = std::move(layout.offsets);
  } catch (const sql::Error& e) {
    throw CommandError(e.what());
  }
  if (out.app_db->has_reels()) {
    try {
      auto st = out.app_db->prepare(
          "SELECT file_hash, duration_ms FROM reel_members WHERE reel_hash = ?1");
      st.bind(1, file_hash);
      while (st.step()) {
        if (st.column_type(0) == SQLITE_TEXT && st.column_type(1) == SQLITE_INTEGER) {
          out.durations[st.text(0)] = st.int64(1);
        }
      }
    } catch (const sql::Error&) {
      // A half-read set could make the latest member end come out too early, so all durations are
      // dropped and project_length turns to the first member's meta value.
      out.durations.clear();
    }
  }
  return out;
}

std::vector<std::pair<std::string, int64_t>> candidate_members(const PeopleMembers& members,
                                                               int64_t t_ms) {
  std::vector<std::pair<std::string, int64_t>> out;
  // Near a join the three probes can land in different members. For t_ms = 100 they are 0 (raised
  // from -160), 100 and 360.
  for (int64_t probe : {saturating_add(t_ms, -kProbeMs), t_ms, saturating_add(t_ms, kProbeMs)}) {
    probe = std::max<int64_t>(probe, 0);
    std::string hash = locate_reel_member(members.members, probe, probe).file_hash;
    auto it = members.offsets.find(hash);
    if (it == members.offsets.end()) continue;
    bool seen = false;
    for (const auto& [h, offset] : out) seen |= h == hash;
    if (!seen) out.emplace_back(hash, it->second);
  }
  return out;
}

std::optional<int64_t> member_end_ms(const PeopleMembers& members, const std::string& hash) {
  auto offset = members.offsets.find(hash);
  auto duration = members.durations.find(hash);
  if (offset == members.offsets.end() || duration == members.durations.end()) return std::nullopt;
  return saturating_add(offset->second, duration->second);
}

}  // namespace tovu
