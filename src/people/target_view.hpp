#pragma once
// The project's current picks as the interface lists them, each with where and for how long
// the picked subject is on screen: the frames of the pick's tracklet and of its confirmed
// matches laid on a grid of 250 ms bins and joined into spans.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/json_fields.hpp"
#include "lib/sqlite.hpp"
#include "people/people_db.hpp"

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

// A stretch in seconds, written as [start, end].
struct SpanSeconds {
  double start = 0;
  double end = 0;
  static constexpr JsonForm kForm = JsonForm::Array;
  static void fields(auto& self, auto&& field) {
    field("start", self.start);
    field("end", self.end);
  }
};

// A current pick as the interface lists it.
struct TargetView {
  int64_t id = 0;
  std::string cls;
  double t_s = 0;  // project time of the frame it was picked at
  Box box;
  std::optional<std::string> thumb;  // none until its tracklet is found
  bool ready = false;                // its tracklet is found
  int64_t shown = 0;                 // matches shown
  int64_t matched = 0;               // matches confirmed
  double on_screen_s = 0;
  std::vector<SpanSeconds> spans;
  static void fields(auto& self, auto&& field) {
    field("id", self.id);
    field("class", self.cls);
    field("t_s", self.t_s);
    field("box", self.box);
    field("thumb", self.thumb);
    field("ready", self.ready);
    field("shown", self.shown);
    field("matched", self.matched);
    field("on_screen_s", self.on_screen_s);
    field("spans", self.spans);
  }
};

// The reply of `targets`; throws CommandError.
std::vector<TargetView> target_views(const std::string& file_hash);

}  // namespace tovu
