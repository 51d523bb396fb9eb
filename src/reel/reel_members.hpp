#pragma once
// The members of a reel (several videos played one after the other) and the mapping of a
// reel-time range onto the one member it lies in. A plain video is a reel of one member.
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "folders/app_db.hpp"

namespace tovu {

struct ReelMember {
  std::string file_hash;
  std::string source_file;
  int64_t offset_ms = 0;
  int64_t duration_ms = 0;
};

struct ReelLayout {
  std::vector<ReelMember> members;          // in reel order; never empty
  std::map<std::string, int64_t> offsets;   // file hash -> offset_ms; the later member wins
};

struct MemberSpan {
  std::string file_hash;
  std::string source_file;
  int64_t local_start_ms = 0;
  int64_t local_end_ms = 0;
};

inline constexpr int64_t kMemberWithoutEnd = std::numeric_limits<int64_t>::max();

// Throws sql::Error with the database's words when the rows cannot be read.
ReelLayout load_reel_members(const EngineDb& db, const std::string& file_hash);
// members must not be empty.
MemberSpan locate_reel_member(const std::vector<ReelMember>& members, int64_t start_ms,
                              int64_t end_ms);

}  // namespace tovu
