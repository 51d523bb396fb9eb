#pragma once
// Proposals the engine made and the user's verdicts on them. A verdict is kept twice: in the
// proposal's row and as a label over its span ("positive" for yes, "negative" for no) whose
// note names the proposal. Proposals of a reel are those of its members, in reel time.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/json_fields.hpp"

namespace tovu::sets {

// An unanswered proposal of a video or reel, in its time.
struct ProposalEntry {
  std::string batch;
  int64_t ordinal = 0;
  std::string source_file;
  double start_s = 0;
  double end_s = 0;
  std::optional<double> score;
  std::optional<std::string> band;
  static void fields(auto& self, auto&& field) {
    field("batch", self.batch);
    field("ordinal", self.ordinal);
    field("source_file", self.source_file);
    field("start_s", self.start_s);
    field("end_s", self.end_s);
    field("score", self.score);
    field("band", self.band);
  }
};

// An unanswered proposal of any video, with whether it can be judged now.
struct PendingProposal {
  std::string file_hash;
  std::string source_file;
  std::string name;  // the source's file name
  std::string batch;
  int64_t ordinal = 0;
  double start_s = 0;
  double end_s = 0;
  std::optional<double> score;
  std::optional<std::string> band;
  bool ready = false;    // its proxy is made
  bool present = false;  // its source is there
  static void fields(auto& self, auto&& field) {
    field("file_hash", self.file_hash);
    field("source_file", self.source_file);
    field("name", self.name);
    field("batch", self.batch);
    field("ordinal", self.ordinal);
    field("start_s", self.start_s);
    field("end_s", self.end_s);
    field("score", self.score);
    field("band", self.band);
    field("ready", self.ready);
    field("present", self.present);
  }
};

// The answered proposals of one band, and how many of them were kept.
struct BandTally {
  std::string band;  // "unbanded" for proposals without one
  int64_t judged = 0;
  int64_t kept = 0;
  static void fields(auto& self, auto&& field) {
    field("band", self.band);
    field("judged", self.judged);
    field("kept", self.kept);
  }
};

struct Agreement {
  std::vector<BandTally> bands;  // high, mid, low, then the others
  int64_t judged = 0;
  int64_t kept = 0;
  static void fields(auto& self, auto&& field) {
    field("bands", self.bands);
    field("judged", self.judged);
    field("kept", self.kept);
  }
};

// The unanswered proposals of a video or reel, by batch and ordinal.
std::vector<ProposalEntry> proposals(const std::string& file_hash);
// Every unanswered proposal of every video: ready and present videos first, then the videos
// taken in turns of up to ten proposals each once there are more than ten.
// The files are looked at once the rows are read and the database let go of; `while_looking`,
// given only by tests, runs then.
std::vector<PendingProposal> pending_proposals(const std::function<void()>& while_looking = {});
void set_verdict(const std::string& file_hash, const std::string& batch, int64_t ordinal,
                 const std::string& verdict, std::optional<double> start_s,
                 std::optional<double> end_s);
void clear_verdict(const std::string& file_hash, const std::string& batch, int64_t ordinal);
// How often the user kept what each band proposed.
Agreement agreement();

}  // namespace tovu::sets
