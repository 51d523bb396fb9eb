#pragma once
// Everything the engine has made across all videos: each run that wrote a highlight cut or a
// still, newest first, with what the interface shows of it. Runs a project deletion left
// behind are listed all the same, flagged `forgotten`.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "command/grants.hpp"
#include "folders/app_db.hpp"
#include "lib/json_fields.hpp"
#include "media/media_view.hpp"

namespace tovu::library {

// Which of the runs: all of them by default, or a page of the newest, so that a large library
// shows its newest at once and reads the rest a page at a time.
struct CutsPage {
  std::optional<uint32_t> limit;      // at most this many runs
  std::optional<int64_t> before_run;  // only runs older than this one (a lower id)
};

// One run that made something.
struct CutRow {
  int64_t run_id = 0;
  std::string file_hash;
  std::string source_file;
  std::string name;         // of what was made
  std::string source_name;  // of what it was made from
  std::string made_at;
  std::optional<std::string> cut_path;
  std::optional<uint64_t> cut_written_ms;  // milliseconds since 1970
  std::optional<std::string> output_dir;
  bool present = false;  // the cut file, or else the output folder, is there
  double cut_seconds = 0;
  int64_t clips = 0;
  int64_t still_count = 0;
  std::optional<std::string> poster_path;
  std::optional<double> opens_at_s;
  std::optional<StripGeometry> strip;
  std::optional<std::string> strip_path;
  bool forgotten = false;  // at or below its project's deletion watermark
  static void fields(auto& self, auto&& field) {
    field("run_id", self.run_id);
    field("file_hash", self.file_hash);
    field("source_file", self.source_file);
    field("name", self.name);
    field("source_name", self.source_name);
    field("made_at", self.made_at);
    field("cut_path", self.cut_path);
    field("cut_written_ms", self.cut_written_ms);
    field("output_dir", self.output_dir);
    field("present", self.present);
    field("cut_seconds", self.cut_seconds);
    field("clips", self.clips);
    field("still_count", self.still_count);
    field("poster_path", self.poster_path);
    field("opens_at_s", self.opens_at_s);
    field("strip", self.strip);
    field("strip_path", self.strip_path);
    field("forgotten", self.forgotten);
  }
};

// The list; `runs_marks` is build_forgotten_runs_json's text. Each cut and poster is granted
// to `grants` when given. Throws sql::Error in the database's words. The rows are read first and
// the statement ended before any file is looked at; `while_looking`, given only by tests, runs
// then.
std::vector<CutRow> cuts_made(const EngineDb& db, const std::string& runs_marks, FileGrants* grants,
                              const CutsPage& page = {},
                              const std::function<void()>& while_looking = {});

}  // namespace tovu::library
