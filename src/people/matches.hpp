#pragma once
// The engine's matches of a target (rows of target_matches, in rounds and ranks) and the
// user's verdict on each.
#include <cstdint>
#include <string>

#include <optional>
#include <vector>

#include "lib/json_fields.hpp"
#include "people/people_db.hpp"

namespace tovu {

inline constexpr const char* kNotAnAnswer =
    " is not an answer Tovu knows. A match is either them or not.";
inline constexpr const char* kNoRecordOfMatch = "Tovu has no record of that match.";

// One match as the interface shows it, in project time.
struct MatchView {
  int64_t id = 0;
  int64_t round = 0;
  int64_t rank = 0;
  double t_s = 0;
  double start_s = 0;
  double end_s = 0;
  Box box;
  std::optional<std::string> thumb;
  std::string verdict;
  static void fields(auto& self, auto&& field) {
    field("id", self.id);
    field("round", self.round);
    field("rank", self.rank);
    field("t_s", self.t_s);
    field("start_s", self.start_s);
    field("end_s", self.end_s);
    field("box", self.box);
    field("thumb", self.thumb);
    field("verdict", self.verdict);
  }
};

// The target's matches by round and rank; throws CommandError.
std::vector<MatchView> target_matches(int64_t target_id);
// verdict is "yes" or "no"; throws CommandError.
void set_match_verdict(int64_t match_id, const std::string& verdict);

}  // namespace tovu
