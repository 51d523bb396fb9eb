#pragma once
// The engine's matches of a target (rows of target_matches, in rounds and ranks) and the
// user's verdict on each.
#include <cstdint>
#include <string>

#include "lib/json.hpp"

namespace tovu {

inline constexpr const char* kNotAnAnswer =
    " is not an answer Tovu knows. A match is either them or not.";
inline constexpr const char* kNoRecordOfMatch = "Tovu has no record of that match.";

// The list of MatchView for the interface; throws CommandError.
Json target_matches(int64_t target_id);
// verdict is "yes" or "no"; throws CommandError.
void set_match_verdict(int64_t match_id, const std::string& verdict);

}  // namespace tovu
