#pragma once
// Source videos: the tools, probing, hashing, reels, and the per-video analysis (loudness
// every 100 ms and frame change at 2 frames a second) that scores moments.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files.hpp"
#include "lib/sqlite.hpp"

namespace tovu::standin {

namespace fs = std::filesystem;

// Absolute path of ffmpeg or ffprobe: TOVU_FFMPEG_DIR first, then PATH (empty entries
// skipped). Throws JobError(kExitNoTools) when there is none.
std::string tool_path(const std::string& name);
// Runs ffmpeg with the arguments after "ffmpeg -nostdin -hide_banner -v error"; on failure its
// last stderr lines go to stderr and the job fails with `what`. A write it says failed fails the
// job too, whatever its exit status.
void run_ffmpeg(const std::vector<std::string>& args, const std::string& what,
                const std::function<void(std::string_view)>& on_out = {});

// A write ffmpeg says failed, which it can say and still exit 0 (a full drive at the trailer or
// at the file's close): the system's reason it names (ENOSPC, EDQUOT, EROFS), -1 when it names
// none, 0 when it says of none.
int failed_write_in(const std::deque<std::string>& lines);

// Why the drive that holds `file` takes no more, looked at once a tool writing there failed:
// it went away (ENOTCONN, ENODEV, EIO, ENXIO), can only be read (EROFS), or has no room left,
// less than a megabyte (ENOSPC); 0 when it still takes files.
int drive_trouble(const fs::path& file);

// The bytes begin and end as a JPEG does: a picture a write cut short does not.
bool is_whole_jpeg(std::string_view bytes);

// `what` and why the drive of Tovu's work folder refuses it (full, can only be read, went away),
// looked at once something written there failed; none when the drive still takes files.
std::optional<std::string> work_folder_trouble_text(const std::string& what);

// What a make asked for, which the file it wrote must show when read back.
struct Expected {
  enum class Kind { Video, Picture } kind = Kind::Video;
  double duration_s = 0;      // a video's length; 0 when it is not known beforehand
  std::optional<bool> audio;  // a video with sound, or without; none when either will do
  static Expected picture() {
    Expected expected;
    expected.kind = Kind::Picture;
    return expected;
  }
};

// One file a make writes: a partial file (or, for the preview the page plays while it grows, a
// file of the engine's own under a temporary name) and what it must be.
struct MadeFile {
  PartialFile* file = nullptr;
  fs::path path;  // the file itself, when it is no PartialFile
  Expected expected;
  const fs::path& written() const { return file ? file->path() : path; }
};

// The sentence for a make that a drive refused (`error`), or none to fail with the make's own.
using DriveSentence = std::function<std::optional<std::string>(const MadeFile&, int error)>;
// A file the user keeps: "Tovu couldn't make “<name>”: the drive it is saved on is full. …".
std::optional<std::string> kept_file_sentence(const MadeFile& made, int error);
// A file in Tovu's work folder: "<what>: the drive Tovu's work folder “…” is on is full. …".
DriveSentence work_folder_sentence(const std::string& what);

// The one check a made file passes before it replaces anything: the tool's own words of a failed
// write (`tool_failed`: it exited badly; `write_error` as failed_write_in gives it), then the
// file flushed to its drive and read back: it opens, with the streams and about the length
// asked for. A file that passes may be committed; otherwise the job fails, with the drive's
// sentence when its drive took no more, else with `what`.
void check_made(const std::vector<MadeFile>& made, const std::string& what,
                const DriveSentence& on_drive = kept_file_sentence, bool tool_failed = false,
                int write_error = 0);

// ffmpeg writing the made files (named in `args` by their written() paths), then check_made.
void make_with_ffmpeg(const std::vector<std::string>& args, const std::vector<MadeFile>& made,
                      const std::string& what, const DriveSentence& on_drive = kept_file_sentence,
                      const std::function<void(std::string_view)>& on_out = {});

// make_with_ffmpeg for files that stand alone: each is checked on its own and gives whether it
// passed (and may be committed); only a drive that took no more fails the job, with on_drive's
// sentence.
std::vector<bool> make_each_with_ffmpeg(const std::vector<std::string>& args,
                                        const std::vector<MadeFile>& made,
                                        const DriveSentence& on_drive = kept_file_sentence);

// make_with_ffmpeg writing one file, with ffmpeg's progress turned into fractions of total_s
// (at most 0.99; the caller says when it is done).
void make_with_ffmpeg_timed(std::vector<std::string> args, const MadeFile& made,
                            const std::string& what, double total_s,
                            const std::function<void(double)>& on_fraction,
                            const DriveSentence& on_drive = kept_file_sentence);

struct Probe {
  double duration_s = 0;        // where the picture ends, from the file's start
  double video_duration_s = 0;  // the picture's own length, from its first frame; else 0
  double file_start_s = 0;      // where the file's time 0 lies in its timestamps
  // Where the sound plays, from the file's start (sound can start late or end early).
  double sound_from_s = 0, sound_to_s = 1e18;
  // Whether there is sound to be had between these times (a tenth of a second of it at least).
  bool sound_over(double from_s, double to_s) const {
    return has_audio && std::min(to_s, sound_to_s) - std::max(from_s, sound_from_s) >= 0.1;
  }
  int width = 0, height = 0;    // coded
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
