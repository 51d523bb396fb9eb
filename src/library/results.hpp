#pragma once
// What one run of a project made and how it stands now: the run, its moments and stills in
// project time, and the run's figures.
#include <cstdint>
#include <optional>
#include <string>

#include "command/grants.hpp"
#include "folders/app_db.hpp"
#include "lib/json_fields.hpp"
#include "library/run_figures.hpp"

namespace tovu::library {

// A moment of the run's cut as the project view lists it, in project time.
struct ResultsClip {
  int64_t id = 0;
  double start_s = 0;
  double end_s = 0;
  bool trimmed = false;
  std::optional<double> saved_start_s;  // where the rendered video has it, when trimmed since
  std::optional<double> saved_end_s;
  std::optional<bool> kept;
  bool added = false;
  bool marked = false;
  bool in_video = false;
  std::string hold = "none";  // none, tracking, held, partly, failed
  std::optional<int64_t> hold_id;
  bool held_in_video = false;
  std::optional<int64_t> rendered_hold_id;
  std::optional<double> presence;
  static void fields(auto& self, auto&& field) {
    field("id", self.id);
    field("start_s", self.start_s);
    field("end_s", self.end_s);
    field("trimmed", self.trimmed);
    field("saved_start_s", self.saved_start_s);
    field("saved_end_s", self.saved_end_s);
    field("kept", self.kept);
    field("added", self.added);
    field("marked", self.marked);
    field("in_video", self.in_video);
    field("hold", self.hold);
    field("hold_id", self.hold_id);
    field("held_in_video", self.held_in_video);
    field("rendered_hold_id", self.rendered_hold_id);
    field("presence", self.presence);
  }
};

struct ResultsStill {
  int64_t id = 0;
  double time = 0;
  std::optional<std::string> path;
  std::optional<std::string> category;
  std::optional<bool> kept;
  bool added = false;
  static void fields(auto& self, auto&& field) {
    field("id", self.id);
    field("time", self.time);
    field("path", self.path);
    field("category", self.category);
    field("kept", self.kept);
    field("added", self.added);
  }
};

// What one run made and how it stands; every figure empty when the project has no run.
struct Results {
  std::optional<int64_t> run_id;
  std::optional<int64_t> user_rating;
  std::vector<std::string> user_reasons;
  std::optional<std::string> run_at;
  std::optional<std::string> cut_path;
  std::optional<uint64_t> cut_written_ms;
  std::optional<std::string> output_dir;
  double cut_seconds = 0;
  int64_t clips = 0;
  std::vector<ResultsStill> stills;
  bool needs_recut = false;
  int64_t was_clips = 0;
  double was_seconds = 0;
  std::vector<ResultsClip> cut_clips;
  std::optional<JoinsFigure> joins;
  std::optional<Featuring> featuring;
  std::optional<double> asked_seconds;
  double chose_seconds = 0;
  std::optional<uint32_t> stills_asked;
  // The run whose stills are listed: this run, or, when it was asked for none, the newest that
  // made some.
  std::optional<int64_t> stills_run_id;
  // The newest run above the watermark that wrote a highlight: the project's highlight, which a
  // newer run of stills alone leaves in place. Null when no run wrote one.
  std::optional<int64_t> cut_run_id;
  static void fields(auto& self, auto&& field) {
    field("run_id", self.run_id);
    field("user_rating", self.user_rating);
    field("user_reasons", self.user_reasons);
    field("run_at", self.run_at);
    field("cut_path", self.cut_path);
    field("cut_written_ms", self.cut_written_ms);
    field("output_dir", self.output_dir);
    field("cut_seconds", self.cut_seconds);
    field("clips", self.clips);
    field("stills", self.stills);
    field("needs_recut", self.needs_recut);
    field("was_clips", self.was_clips);
    field("was_seconds", self.was_seconds);
    field("cut_clips", self.cut_clips);
    field("joins", self.joins);
    field("featuring", self.featuring);
    field("asked_seconds", self.asked_seconds);
    field("chose_seconds", self.chose_seconds);
    field("stills_asked", self.stills_asked);
    field("stills_run_id", self.stills_run_id);
    field("cut_run_id", self.cut_run_id);
  }
};

// The newest run of the project above its deletion watermark, or `run_id` when it belongs to
// the project. Throws sql::Error in the database's words; the cut file and the stills are
// granted to `grants` when given.
Results project_results(const EngineDb& db, const std::string& file_hash,
                        std::optional<int64_t> run_id, int64_t runs_watermark, FileGrants* grants);

}  // namespace tovu::library
