#pragma once
// Proposals the engine made and the user's verdicts on them. A verdict is kept twice: in the
// proposal's row and as a label over its span ("positive" for yes, "negative" for no) whose
// note names the proposal. Proposals of a reel are those of its members, in reel time.
#include <cstdint>
#include <optional>
#include <string>

#include "lib/json.hpp"

namespace tovu::sets {

// The unanswered proposals of a video or reel, by batch and ordinal.
Json proposals(const std::string& file_hash);
// Every unanswered proposal of every video: ready and present videos first, then the videos
// taken in turns of up to ten proposals each once there are more than ten.
Json pending_proposals();
void set_verdict(const std::string& file_hash, const std::string& batch, int64_t ordinal,
                 const std::string& verdict, std::optional<double> start_s,
                 std::optional<double> end_s);
void clear_verdict(const std::string& file_hash, const std::string& batch, int64_t ordinal);
// How often the user kept what each band proposed.
Json agreement();

}  // namespace tovu::sets
