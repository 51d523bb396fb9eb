#pragma once
// What the interface draws a project's timeline from: the newest run and its best candidate
// moments, every label, the proposals still waiting and the fenced source range, all in the
// project's time (reel time for a reel).
#include <optional>
#include <string>
#include <vector>

#include "cuts/marks.hpp"
#include "lib/json_fields.hpp"

namespace tovu::library {

// A candidate moment of the newest run, with the engine's figures for it.
struct TimelineSegment {
  int64_t id = 0;
  double start_s = 0;
  double end_s = 0;
  std::optional<double> cut_start_s;
  std::optional<double> cut_end_s;
  std::optional<double> score;
  std::optional<double> llm_score;
  bool selected = false;
  bool shortlisted = false;
  std::optional<double> residual_motion;
  std::optional<double> global_motion;
  std::optional<double> speech_density;
  std::optional<std::string> transcript;
  static void fields(auto& self, auto&& field) {
    field("id", self.id);
    field("start_s", self.start_s);
    field("end_s", self.end_s);
    field("cut_start_s", self.cut_start_s);
    field("cut_end_s", self.cut_end_s);
    field("score", self.score);
    field("llm_score", self.llm_score);
    field("selected", self.selected);
    field("shortlisted", self.shortlisted);
    field("residual_motion", self.residual_motion);
    field("global_motion", self.global_motion);
    field("speech_density", self.speech_density);
    field("transcript", self.transcript);
  }
};

struct Timeline {
  std::string file_hash;
  std::optional<std::string> source_file;
  double duration_s = 0;
  std::optional<int64_t> run_id;
  std::optional<std::string> run_at;
  std::optional<std::string> settings;  // the run's settings as the engine stored them
  std::vector<TimelineSegment> segments;
  std::vector<cuts::MarkEntry> labels;
  int64_t candidate_count = 0;
  int64_t pending_verdicts = 0;
  std::optional<double> range_start_s;
  std::optional<double> range_end_s;
  static void fields(auto& self, auto&& field) {
    field("file_hash", self.file_hash);
    field("source_file", self.source_file);
    field("duration_s", self.duration_s);
    field("run_id", self.run_id);
    field("run_at", self.run_at);
    field("settings", self.settings);
    field("segments", self.segments);
    field("labels", self.labels);
    field("candidate_count", self.candidate_count);
    field("pending_verdicts", self.pending_verdicts);
    field("range_start_s", self.range_start_s);
    field("range_end_s", self.range_end_s);
  }
};

// The most candidate moments a timeline shows.
inline constexpr int64_t kTimelineCandidates = 400;

// The timeline of a video or reel. Failures are CommandError in the database's words.
Timeline timeline(const std::string& file_hash);

}  // namespace tovu::library
