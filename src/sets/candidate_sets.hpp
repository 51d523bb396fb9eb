#pragma once
// Candidate sets: what the user should judge next. The analysed videos are grouped by the
// name of their folder and, when their file names carry a time stamp, by recording day; each
// group is cut into sets of about six minutes of footage, and the sets are answered with the
// judgements already made and still waiting. Sets whose judging is done are left out.
#include <cstdint>
#include <string>
#include <vector>

#include "lib/json_fields.hpp"

namespace tovu::sets {

// One analysed video.
struct VideoEntry {
  std::string path;
  double duration_s = 0;
  int64_t judged = 0;      // answered proposals plus labels of every kind
  int64_t pending = 0;     // proposals still waiting for an answer
  int64_t candidates = 0;  // distinct segment spans
};

struct CandidateSet {
  std::string key;  // the paths joined with "|"
  std::string name;
  std::vector<std::string> paths;
  double duration_s = 0;
  int64_t judged = 0;
  int64_t pending = 0;
  int64_t candidates = 0;
  std::string reason;
  bool present = false;  // every member's path names a regular file
  static void fields(auto& self, auto&& field) {
    field("key", self.key);
    field("name", self.name);
    field("paths", self.paths);
    field("duration_s", self.duration_s);
    field("judged", self.judged);
    field("pending", self.pending);
    field("candidates", self.candidates);
    field("reason", self.reason);
    field("present", self.present);
  }
};

// Groups, packs, describes, orders and filters the videos, in the order they are given;
// `present` is left false.
std::vector<CandidateSet> candidate_sets(const std::vector<VideoEntry>& videos);

// The command: every analysed video of the engine's database, as candidate sets, each with
// whether all its files are still there; an empty list without a database.
std::vector<CandidateSet> judge_sets();

}  // namespace tovu::sets
