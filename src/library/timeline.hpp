#pragma once
// What the interface draws a project's timeline from: the newest run and its best candidate
// moments, every label, the proposals still waiting and the fenced source range, all in the
// project's time (reel time for a reel).
#include <string>

#include "lib/json.hpp"

namespace tovu::library {

// The most candidate moments a timeline shows.
inline constexpr int64_t kTimelineCandidates = 400;

// The timeline of a video or reel. Failures are CommandError in the database's words.
Json timeline(const std::string& file_hash);

}  // namespace tovu::library
