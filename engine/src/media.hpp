#pragma once
// Source videos: the tools, probing, hashing, reels, and the per-video analysis (loudness
// every 100 ms and frame change at 2 frames a second) that scores moments.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/sqlite.hpp"

namespace tovu::standin {

namespace fs = std::filesystem;

// Absolute path of ffmpeg or ffprobe: TOVU_FFMPEG_DIR first, then PATH (empty entries
// skipped). Throws JobError(kExitNoTools) when there is none.
std::string tool_path(const std::string& name);
// Runs ffmpeg with the arguments after "ffmpeg -nostdin -hide_banner -v error"; on failure its
// last stderr lines go to stderr and the job fails with `what`.
void run_ffmpeg(const std::vector<std::string>& args, const std::string& what,
                const std::function<void(std::string_view)>& on_out = {});

// Why the drive that holds `file` takes no more, looked at once a tool writing there failed:
// it went away (ENOTCONN, ENODEV, EIO, ENXIO), can only be read (EROFS), or has no room left,
// less than a megabyte (ENOSPC); 0 when it still takes files.
int drive_trouble(const fs::path& file);

// run_ffmpeg writing `output`, with ffmpeg's progress turned into fractions of total_s
// (at most 0.99; the caller says when it is done).
void run_ffmpeg_timed(std::vector<std::string> args, const std::string& output,
                      const std::string& what, double total_s,
                      const std::function<void(double)>& on_fraction);

struct Probe {
  double duration_s = 0;
  int width = 0, height = 0;                  // coded
  int display_width = 0, display_height = 0;  // rotation and pixel aspect applied
  double fps = 0;
  bool has_audio = false;
  int rotation = 0;
  std::string video_codec = "unknown";
};

// ffprobe of one file (`shown` names it in the sentence, its file name by default); throws
// JobError(1) with a sentence when it is not a usable video.
Probe probe_file(const fs::path& path, const std::string& shown = {});

// A video opened once, for as long as the engine runs: every tool reads `input`, the open file
// itself, and never looks the name up again.
struct OpenedVideo {
  std::string input;
  std::string hash;  // of the open file
};
// Opens the video at `path` as open_regular_file_walked does (a link where another account can change
// the folder holding it is not followed); fails the job with a sentence naming the path, or
// `missing` when given and nothing usable is there.
OpenedVideo open_video(const std::string& path, bool with_hash = true,
                       const std::string& missing = {});
// The facts of ffprobe's JSON answer (exposed for tests).
Probe probe_from_json(const std::string& json_text);

struct Source {
  std::string path;   // as given (absolute): what the records keep
  std::string input;  // the file opened once: what every tool reads
  std::string hash;
  std::string stem;  // file name without its extension
  Probe probe;
  int64_t offset_ms = 0;  // where it starts in reel time
  int64_t duration_ms = 0;
};

// One video, or a reel of several played one after the other.
struct Footage {
  std::vector<Source> members;
  std::string hash;  // the video's hash, or the reel identity
  std::string name;  // the stem, or "<first stem> +<n-1>" for a reel
  double total_s = 0;
  bool is_reel() const { return members.size() > 1; }
  // The member that holds a file hash, or none.
  const Source* member(const std::string& hash) const;
};

// Opens, probes and hashes every path (log lines on the way). A missing file fails the job.
Footage open_footage(const std::vector<std::string>& paths);
// open_footage, with a reel recorded at once (the library lists a reel before its first run).
Footage open_footage_recorded(const sql::Database& db, const std::vector<std::string>& paths);
// INSERT OR IGNORE the reel and replace its members (reels of two or more only; nothing on
// a schema level without reels).
void record_reel(const sql::Database& db, const Footage& footage);

// Per-video measures, cached in cache/premade/<hash>/analysis.json.
struct Analysis {
  double duration_s = 0;
  bool has_audio = false;
  std::vector<double> rms_db;           // every 100 ms, dBFS (-90 for silence)
  std::vector<double> peak;             // every 100 ms, 0..1
  double motion_step_s = 0.5;           // seconds between motion samples
  std::vector<double> global_motion;    // mean absolute change from the frame before, 0..1
  std::vector<double> residual_motion;  // the same after each frame's mean is removed
};

fs::path analysis_cache_path(const std::string& hash);
std::optional<Analysis> load_cached_analysis(const std::string& hash, bool fast);
// Decodes audio and frames with ffmpeg; on_fraction gets bytes read over bytes expected.
Analysis analyse_source(const Source& source, bool fast,
                        const std::function<void(double)>& on_fraction);
void save_analysis(const std::string& hash, bool fast, const Analysis& analysis);

}  // namespace tovu::standin
