#pragma once
// The project's current picks as the interface lists them, each with where and for how long
// the picked subject is on screen: the frames of the pick's tracklet and of its confirmed
// matches laid on a grid of 250 ms bins and joined into spans.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/json.hpp"
#include "lib/sqlite.hpp"

namespace tovu {

inline constexpr int64_t kBinMs = 250;
// A box at least this share of the picture high counts as on screen.
inline constexpr double kOnScreenHeight = 0.095;

// Bins first to last, both included.
using BinInterval = std::pair<int64_t, int64_t>;

// The bins a moment at reel time t_ms covers: from the bin of t - 1 to the bin of t + 250.
BinInterval moment_interval(int64_t t_ms);
// The on-screen intervals of a tracklet's boxes shifted by the member's offset, with points
// in between frames up to 1500 ms apart.
std::vector<BinInterval> tracklet_bins(const sql::Database& people, int64_t tracklet,
                                       int64_t offset_ms);

struct Spans {
  std::vector<std::pair<double, double>> spans;  // seconds, ascending, not overlapping
  double on_screen_s = 0;
};
// Joins overlapping and touching intervals; with a project length, nothing reaches past its
// last bin.
Spans join_spans(std::vector<BinInterval> intervals, std::optional<int64_t> length_ms);

// The reply of `targets`; throws CommandError.
Json target_views(const std::string& file_hash);

}  // namespace tovu
