#pragma once
// A project's members as the people commands see them: the videos of a reel (or the one
// video) with their offsets in reel time, the open tovu.db when there is one, and the
// members' recorded lengths.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "folders/app_db.hpp"
#include "reel/reel_members.hpp"

namespace tovu {

struct PeopleMembers {
  std::vector<ReelMember> members;           // in reel order; never empty
  std::map<std::string, int64_t> offsets;    // member file hash -> offset_ms
  std::optional<EngineDb> app_db;            // none while tovu.db does not exist
  std::map<std::string, int64_t> durations;  // member file hash -> duration_ms, reels only

  bool has_member(const std::string& hash) const { return offsets.count(hash) != 0; }
  int64_t offset_of(const std::string& hash) const;
};

// tovu.db for one command: none while it does not exist; throws CommandError with
// "cannot open ..." when it cannot be opened.
std::optional<EngineDb> open_app_db_or_fail();

// Throws CommandError with the database's words when tovu.db or its reel rows cannot be read.
PeopleMembers resolve_people_members(const std::string& file_hash);

// The members a reel time may fall in: those of the times 260 ms before, at and after it, in
// that order, each once.
std::vector<std::pair<std::string, int64_t>> candidate_members(const PeopleMembers& members,
                                                               int64_t t_ms);
// Offset plus recorded duration, when both are known.
std::optional<int64_t> member_end_ms(const PeopleMembers& members, const std::string& hash);

// Seconds as whole milliseconds: negative values count as 0, halves round away from zero,
// and the result saturates. The value must be finite.
int64_t ms_from_seconds(double seconds);
// Milliseconds as the seconds the interface reads.
inline double seconds_of(int64_t ms) {
  return static_cast<double>(ms) / 1000.0;
}
// a + b without overflow.
int64_t saturating_add(int64_t a, int64_t b);
// |a - b| without overflow.
int64_t distance_ms(int64_t a, int64_t b);

}  // namespace tovu
