#pragma once
// hold_clip: checks the boxes the user drew, finds the moment and its video, turns the seed
// times into the engine's time base and runs the engine's hold job; a job that did not end
// well has its own attempt settled, and the moment's others that no job works on any more.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "command/command.hpp"
#include "people/people_db.hpp"
#include "run/engine_runner.hpp"

namespace tovu {

inline constexpr const char* kDrawABoxFirst = "Draw a box around who to follow first.";
inline constexpr const char* kBoxUnreadable =
    "One of those boxes could not be read. Draw it again.";
inline constexpr const char* kBoxOutside = "A box has to sit inside the picture. Draw it again.";
inline constexpr const char* kBoxTooThin = "A box needs some width and height. Draw it again.";
inline constexpr const char* kNothingSavedYet =
    "Make a highlight first \u2014 Tovu has nothing saved for this file yet.";
inline constexpr const char* kNoRecordOfMoment = "Tovu has no record of that moment.";
inline constexpr const char* kMomentLeftVideo = "That moment is no longer part of this video.";

// One seed as the caller sends it: {"tS", "box"} or [tS, box]; seconds on the time line of
// the moment's run.
struct SeedArg {
  double t_s = 0;
  Box box;
  static constexpr JsonForm kForm = JsonForm::ObjectOrArray;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("tS", self.t_s);
    field("box", self.box);
  }
};

struct HoldArgs {
  int64_t segment_id = 0;
  std::vector<SeedArg> seeds;
  static void fields(auto& self, auto&& field) {
    field("segmentId", self.segment_id);
    field("seeds", self.seeds);
  }
};

// The sentence for the first seed that cannot be used, in list order; none when all can.
std::optional<std::string> seed_refusal(const std::vector<SeedArg>& seeds);
// The engine's words: hold, the moment, then --seed "t,x0,y0,x1,y1" per seed with t moved
// back by the video's offset in the run's reel.
std::vector<std::string> hold_job_args(int64_t segment_id, const std::vector<SeedArg>& seeds,
                                       double offset_s);

RunOutcome hold_clip(CallContext& call, const HoldArgs& args);

}  // namespace tovu
