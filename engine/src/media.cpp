/*
 * Runs ffmpeg and ffprobe for the engine: finds the tools, starts them, judges whether what they
 * wrote is whole, and reads what a video holds. Making a file goes from the run, through a scan of
 * its error lines for refused writes, to a read back and mark_read_back. Opening goes through
 * open_video, which holds the file by descriptor, then probe_file, to a Source placed on a
 * Footage's common timeline. analyse_source decodes such a Source into loudness and motion lists,
 * which can be cached as JSON under a hash. Failures mostly leave as a JobError carrying a
 * sentence to show.
 */
#include "media.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "db.hpp"
#include "files.hpp"
#include "knobs.hpp"
#include "lib/digest.hpp"
#include "lib/json.hpp"
#include "lib/media_span.hpp"
#include "lib/opened_folder.hpp"
#include "lib/text.hpp"
#include "output.hpp"
#include "proc.hpp"

namespace tovu::standin {
namespace {

// stat follows links, so a linked tool counts; a folder, which may also have its execute bit set,
// does not.
bool is_executable_file(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Takes a fraction or a plain number: "30000/1001" gives about 29.97 and "25" gives 25. Text that
// is no number, or a zero below the slash as in "0/0", gives 0, which callers read as unknown.
double parse_rate(const Json& value) {
  if (!value.is_string()) return 0;
  std::string text = value.get<std::string>();
  auto slash = text.find('/');
  char* end = nullptr;
  double num = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return 0;
  double den = 1;
  if (slash != std::string::npos) {
    den = std::strtod(text.c_str() + slash + 1, &end);
    if (end == text.c_str() + slash + 1) return 0;
  }
  return den == 0 ? 0 : num / den;
}

// Degrees, possibly negative, from the first side data entry that has a rotation, else from the
// "rotate" tag, which is text; 0 when neither is there.
int stream_rotation(const Json& stream) {
  if (stream.contains("side_data_list") && stream["side_data_list"].is_array()) {
    for (const auto& side : stream["side_data_list"]) {
      if (side.is_object() && side.contains("rotation") && side["rotation"].is_number()) {
        return static_cast<int>(std::lround(side["rotation"].get<double>()));
      }
    }
  }
  if (stream.contains("tags") && stream["tags"].is_object() && stream["tags"].contains("rotate") &&
      stream["tags"]["rotate"].is_string()) {
    return std::atoi(stream["tags"]["rotate"].get<std::string>().c_str());
  }
  return 0;
}

}  // namespace

// A tool in TOVU_FFMPEG_DIR wins; when that folder lacks it, the search goes on through PATH in
// order. Throws kExitNoTools when neither has it, so callers can use the result as it is.
std::string tool_path(const std::string& name) {
  if (auto dir = env_text("TOVU_FFMPEG_DIR"); dir && !dir->empty()) {
    fs::path candidate = fs::path(*dir) / name;
    if (is_executable_file(candidate)) return candidate.string();
  }
  std::string path = env_text("PATH").value_or("");
  size_t start = 0;
  // For "/a:/b" the start goes 0, 3, 6 and the loop ends past the length of 5. An empty PATH gives
  // one empty entry, which is skipped.
  while (start <= path.size()) {
    size_t colon = path.find(':', start);
    if (colon == std::string::npos) colon = path.size();
    std::string entry = path.substr(start, colon - start);
    start = colon + 1;
    // An empty or relative entry would mean the current folder: never run a tool from there.
    if (entry.empty() || entry[0] != '/') continue;
    fs::path candidate = fs::path(entry) / name;
    if (is_executable_file(candidate)) return candidate.string();
  }
  throw JobError{kExitNoTools, "Tovu can't find " + name + ", so it can't work on videos. " +
                                   "Install ffmpeg and try again."};
}

namespace {

// "-nostdin" keeps ffmpeg off the engine's own input, and "-y" lets it write over a file already
// at the output path instead of asking. "-v error" keeps ordinary chatter out of the tail that
// failed_write_in searches.
ToolRun run_ffmpeg_tool(const std::vector<std::string>& args,
                        const std::function<void(std::string_view)>& on_out) {
  std::vector<std::string> argv = {
      tool_path("ffmpeg"), "-nostdin", "-hide_banner", "-v", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_tool(argv, on_out);
}

// Logs the last ten lines at most: of 25 kept lines, those from index 15 on.
void log_tool_tail(const ToolRun& run) {
  size_t skip = run.err_tail.size() > 10 ? run.err_tail.size() - 10 : 0;
  for (size_t i = skip; i < run.err_tail.size(); ++i) err_line(run.err_tail[i]);
}

// Reads two bytes at each end with pread, which leaves the descriptor's offset alone. The size of
// at least 4 keeps the two reads from overlapping.
bool ends_as_jpeg(int fd) {
  char head[2] = {}, tail[2] = {};
  struct stat st {};
  return ::fstat(fd, &st) == 0 && st.st_size >= 4 && ::pread(fd, head, 2, 0) == 2 &&
         ::pread(fd, tail, 2, st.st_size - 2) == 2 &&
         is_whole_jpeg(std::string(head, 2) + std::string(tail, 2));
}

// ffprobe's account of the file's format and streams, as JSON text in `out`.
ToolRun probe_as_json(const fs::path& file, std::string& out) {
  return run_tool_capture({tool_path("ffprobe"), "-v", "error", "-print_format", "json",
                           "-show_format", "-show_streams", file.string()},
                          out);
}

// ffprobe's view of the file agrees with what was asked.
bool reads_as_expected(const fs::path& file, const Expected& expected) {
  // Needs a picture stream with a size in every case; sound and length are checked for anything
  // but a still.
  std::string out;
  if (probe_as_json(file, out).exit_code != 0) return false;
  Json doc = Json::parse(out, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("streams") ||
      !doc["streams"].is_array())
    return false;
  const Json* picture = picture_stream(doc);
  if (picture == nullptr || picture->value("width", 0) <= 0 || picture->value("height", 0) <= 0)
    return false;
  bool audio = false;
  for (const auto& stream : doc["streams"]) {
    if (stream.is_object() && stream.value("codec_type", std::string()) == "audio") audio = true;
  }
  if (expected.kind == Expected::Kind::Picture) return true;
  // With `expected.audio` unset either answer passes; when set, sound that was not asked for fails
  // just as missing sound does.
  if (expected.audio && *expected.audio != audio) return false;
  // The picture's length: a write whose picture was cut short while its sound ran on is short.
  const double length = stated_length_s(doc).value_or(0);
  // Written this way round, the test turns down NaN as well as 0.
  if (!(length > 0)) return false;
  // A write cut short shows as a file shorter than asked; a frame or two either way is no fault.
  return length >= expected.duration_s - std::max(0.5, expected.duration_s * 0.05);
}

// 0 when the file is whole; else the system's reason it is not, or -1 when it names none.
int read_back(const MadeFile& made) {
  const fs::path& written = made.written();
  UniqueFd fd(::open(written.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return errno ? errno : -1;
  // What is still in the system's buffers reaches the drive now: a full drive can refuse it here.
  if (::fsync(fd.get()) != 0 && (errno == ENOSPC || errno == EDQUOT || errno == EIO))
    return errno;
  // ffprobe can tell a JPEG's size from its head alone, so a cut tail has to be looked for
  // separately.
  if (made.expected.kind == Expected::Kind::Picture && !ends_as_jpeg(fd.get())) return -1;
  return reads_as_expected(written, made.expected) ? 0 : -1;
}

}  // namespace

// For runs whose output is not read back here. An error line about a refused write counts as
// failure even when ffmpeg exits with 0.
void run_ffmpeg(const std::vector<std::string>& args, const std::string& what,
                const std::function<void(std::string_view)>& on_out) {
  ToolRun run = run_ffmpeg_tool(args, on_out);
  if (run.exit_code != 0 || failed_write_in(run.err_tail) != 0) {
    log_tool_tail(run);
    throw JobError{1, what};
  }
}

// Gives the system's error when a line names the cause, -1 when lines tell of a failed write
// without one, 0 when none does. A vague line is only remembered, so that "Error muxing a packet"
// followed by "No space left on device" still gives ENOSPC.
int failed_write_in(const std::deque<std::string>& lines) {
  int said = 0;
  for (const auto& line : lines) {
    if (line.find("No space left on device") != std::string::npos) return ENOSPC;
    if (line.find("Disk quota exceeded") != std::string::npos) return EDQUOT;
    if (line.find("Read-only file system") != std::string::npos) return EROFS;
    for (const char* words : {"Error writing trailer", "Error closing file",
                              "av_interleaved_write_frame", "Error submitting a packet to the muxer",
                              "Error muxing a packet"}) {
      if (line.find(words) != std::string::npos) said = -1;
    }
  }
  return said;
}

// A JPEG starts with the bytes FF D8 and ends with FF D9; one cut short has lost the end marker.
// Bytes after the marker make it fail too.
bool is_whole_jpeg(std::string_view bytes) {
  return bytes.size() >= 4 && bytes.substr(0, 2) == "\xFF\xD8" &&
         bytes.substr(bytes.size() - 2) == "\xFF\xD9";
}

// Looks at the drive as it is at this moment, so call it soon after the failure, before scratch
// files are cleared and give their room back.
std::optional<std::string> work_folder_trouble_text(const std::string& what) {
  const int trouble = drive_trouble(work_dir());
  if (!trouble) return std::nullopt;
  return work_folder_refused_text(what, trouble);
}

// Gives an errno value, or 0 when the drive shows no trouble. When statvfs itself fails, only
// errors that speak of the drive count; a path that is not there gives 0.
int drive_trouble(const fs::path& file) {
  struct statvfs drive {};
  if (::statvfs(file.c_str(), &drive) != 0)
    return errno == ENOTCONN || errno == ENODEV || errno == EIO || errno == ENXIO ? errno : 0;
  if (drive.f_flag & ST_RDONLY) return EROFS;
  // Less than 1 MiB open to ordinary users counts as full: 200 blocks of 4096 bytes are 819200, so
  // ENOSPC, while 256 blocks are exactly 1048576 and pass. The cast comes first so that the
  // product is worked out in 64 bits.
  return static_cast<unsigned long long>(drive.f_bavail) * drive.f_frsize < (1ull << 20) ? ENOSPC
                                                                                         : 0;
}

// A made file without a `file` has no final name to put in a sentence; check_made then falls back
// on its general one.
std::optional<std::string> kept_file_sentence(const MadeFile& made, int error) {
  if (!made.file) return std::nullopt;
  return drive_refused_text(made.file->target().filename(), error);
}

// `what` is captured by copy, since the function returned is called after the caller's string may
// be gone.
DriveSentence work_folder_sentence(const std::string& what) {
  return [what](const MadeFile&, int error) { return work_folder_refused_text(what, error); };
}

// Throws at the first file that is not whole. A write error from the run outranks a failed exit,
// and either one spares the read back, as the files cannot be relied on then.
void check_made(const std::vector<MadeFile>& made, const std::string& what,
                const DriveSentence& on_drive, bool tool_failed, int write_error) {
  for (const MadeFile& one : made) {
    int broken = write_error;
    if (!broken && tool_failed) broken = -1;
    if (!broken) broken = read_back(one);
    if (!broken) continue;
    // The partial file still holds its room: the drive is as the failed write left it.
    const int error = broken > 0 ? broken : drive_trouble(one.written());
    // With no known error, no `on_drive`, or no sentence from it, the general `what` is thrown
    // below.
    if (error && on_drive) {
      if (auto sentence = on_drive(one, error)) throw JobError{1, *sentence};
    }
    throw JobError{1, what};
  }
  // Marking waits for a second pass, so that no file is marked as read back when a later one of
  // the same run turns out broken.
  for (const MadeFile& one : made) {
    if (one.file) mark_read_back(*one.file);
  }
}

// `made` has to list the same outputs that `args` names: nothing here adds their paths to the
// command.
void make_with_ffmpeg(const std::vector<std::string>& args, const std::vector<MadeFile>& made,
                      const std::string& what, const DriveSentence& on_drive,
                      const std::function<void(std::string_view)>& on_out) {
  ToolRun run = run_ffmpeg_tool(args, on_out);
  const int write_error = failed_write_in(run.err_tail);
  // Logged before the check, because check_made throws and the tool's own words would be lost.
  if (run.exit_code != 0 || write_error != 0) log_tool_tail(run);
  check_made(made, what, on_drive, run.exit_code != 0, write_error);
}

// Unlike make_with_ffmpeg, a broken file does not fail the whole batch: the answer holds one flag
// per file, in the order of `made`. A nonzero exit alone does not condemn a file either, as each
// is judged by its read back. A write error counts against all of them, and a drive sentence still
// throws.
std::vector<bool> make_each_with_ffmpeg(const std::vector<std::string>& args,
                                        const std::vector<MadeFile>& made,
                                        const DriveSentence& on_drive) {
  ToolRun run = run_ffmpeg_tool(args, {});
  const int write_error = failed_write_in(run.err_tail);
  if (run.exit_code != 0 || write_error != 0) log_tool_tail(run);
  std::vector<bool> passed;
  for (const MadeFile& one : made) {
    const int broken = write_error ? write_error : read_back(one);
    if (broken) {
      const int error = broken > 0 ? broken : drive_trouble(one.written());
      if (error && on_drive) {
        if (auto sentence = on_drive(one, error)) throw JobError{1, *sentence};
      }
    } else if (one.file) {
      mark_read_back(*one.file);
    }
    passed.push_back(broken == 0);
  }
  return passed;
}

// Adds the output path as the last argument itself, so `args` must come without it. "-progress
// pipe:1" sends key=value lines to standard output, which the callback below reads.
void make_with_ffmpeg_timed(std::vector<std::string> args, const MadeFile& made,
                            const std::string& what, double total_s,
                            const std::function<void(double)>& on_fraction,
                            const DriveSentence& on_drive) {
  args.insert(args.end(), {"-progress", "pipe:1", "-nostats", made.written().string()});
  std::string pending;
  make_with_ffmpeg(args, {made}, what, on_drive, [&](std::string_view chunk) {
    // A chunk can end in the middle of a line; the rest stays in `pending` until its newline
    // comes.
    pending.append(chunk);
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      // out_time_us (and out_time_ms, despite its name) are microseconds.
      if (line.rfind("out_time_us=", 0) == 0 && total_s > 0) {
        // Skips the 12 characters of "out_time_us=". A value of 30000000 is 30 s, which out of 60
        // s reports 0.5. Text that is no number reads as 0 and is not reported; the cap of 0.99
        // leaves room for the read back still to come.
        double done = std::atof(line.c_str() + 12) / 1e6;
        if (done > 0) on_fraction(std::min(0.99, done / total_s));
      }
    }
  });
}

// Works from ffprobe's JSON alone and runs no tool. A file without a picture or a picture size
// throws, but a missing length does not: duration_s is then not set here, and probe_file measures
// it.
Probe probe_from_json(const std::string& json_text) {
  Json doc = Json::parse(json_text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) throw JobError{1, "That file could not be read."};
  Probe probe;
  // A song's cover or a film's poster is listed as video too, but holds no moving picture.
  const Json* video = picture_stream(doc);
  const Json* sound = nullptr;
  if (doc.contains("streams") && doc["streams"].is_array()) {
    for (const auto& stream : doc["streams"]) {
      if (!stream.is_object() || !stream.contains("codec_type")) continue;
      // The first sound stream is the one described, which matches the "0:a:0" that analyse_source
      // decodes.
      if (stream["codec_type"] == "audio" && !sound) sound = &stream;
    }
  }
  probe.has_audio = sound != nullptr;
  if (!video) throw JobError{1, "That file has no video in it."};
  // A missing or non-integer value becomes 0, which the size check below turns down.
  auto get_int = [&](const char* key) {
    return video->contains(key) && (*video)[key].is_number_integer() ? (*video)[key].get<int>() : 0;
  };
  probe.width = get_int("width");
  probe.height = get_int("height");
  if (probe.width <= 0 || probe.height <= 0) {
    throw JobError{1, "Tovu could not read that file's picture size."};
  }
  // Pixels need not be square: 1440 wide at "4:3" is shown 1920 wide. An unknown ratio such as
  // "0:1" leaves the width as stored.
  double ratio = 1;
  if (video->contains("sample_aspect_ratio") && (*video)["sample_aspect_ratio"].is_string()) {
    std::string sar = (*video)["sample_aspect_ratio"].get<std::string>();
    auto colon = sar.find(':');
    if (colon != std::string::npos) {
      double a = std::atof(sar.substr(0, colon).c_str());
      double b = std::atof(sar.substr(colon + 1).c_str());
      if (a > 0 && b > 0) ratio = a / b;
    }
  }
  int scaled = static_cast<int>(std::lround(probe.width * ratio));
  probe.rotation = stream_rotation(*video);
  // 90, -90 and 270 all leave a remainder of 90 in size, so the sides swap: 1920x1080 is shown as
  // 1080x1920. 0 and 180 keep them.
  if (std::abs(probe.rotation % 180) == 90) {
    probe.display_width = probe.height;
    probe.display_height = scaled;
  } else {
    probe.display_width = scaled;
    probe.display_height = probe.height;
  }
  probe.fps = parse_rate(video->value("avg_frame_rate", Json()));
  // An average rate of "0/0" reads as 0, and the stream's r_frame_rate stands in.
  if (probe.fps <= 0) probe.fps = parse_rate(video->value("r_frame_rate", Json()));
  if (video->contains("codec_name") && (*video)["codec_name"].is_string()) {
    probe.video_codec = (*video)["codec_name"].get<std::string>();
  }
  // The length is the picture's, as it runs from the file's start: a sound that runs on past
  // it, or a picture that starts late, is not taken for more picture. A file that states no
  // length (a recording a browser wrote as it went) is measured by its packets.
  const double start = file_start_s(doc);
  if (auto end = stated_picture_end_s(doc, *video)) {
    probe.duration_s = *end;
    // The picture's own length: from its first frame, which may come after the file's start.
    const double picture_start =
        video->contains("start_time") && (*video)["start_time"].is_string()
            ? std::atof((*video)["start_time"].get<std::string>().c_str()) - start
            : 0;
    // For a file starting at 0 whose picture runs from 2 s to 10 s, duration_s is 10 and this is
    // 8. A picture start before the file's start takes nothing off.
    probe.video_duration_s = *end - std::max(0.0, picture_start);
  } else if (auto length = stated_file_length_s(doc)) {
    probe.duration_s = *length;
  }
  probe.file_start_s = start;
  // Both sound times count from the file's start, as duration_s does, so they can be compared with
  // it directly.
  if (sound) {
    if (sound->contains("start_time") && (*sound)["start_time"].is_string())
      probe.sound_from_s = std::atof((*sound)["start_time"].get<std::string>().c_str()) - start;
    if (auto sound_end = stated_picture_end_s(doc, *sound)) probe.sound_to_s = *sound_end;
  }
  // 0 stands for "not known"; negative, NaN and infinite results are folded into it, so that users
  // of the field have one case to test.
  if (!(probe.video_duration_s > 0) || !std::isfinite(probe.video_duration_s))
    probe.video_duration_s = 0;
  return probe;
}

// `shown` is the name for the error sentence, since `path` may be a held descriptor's path that
// would mean nothing to the reader.
Probe probe_file(const fs::path& path, const std::string& shown) {
  std::string out;
  ToolRun run = probe_as_json(path, out);
  if (run.exit_code != 0) {
    for (const auto& line : run.err_tail) err_line(line);
    throw JobError{1, "Tovu couldn't read " + (shown.empty() ? path.filename().string() : shown) +
                          " as a video."};
  }
  Probe probe = probe_from_json(out);
  // Going through the packets takes longer than reading stated lengths, so it is done just when
  // none was found. The picture's length is then set to the same figure.
  if (!(probe.duration_s > 0)) {
    std::string packets;
    std::vector<std::string> argv = {tool_path("ffprobe")};
    for (auto& word : packet_times_args(path.string())) argv.push_back(std::move(word));
    if (run_tool_capture(argv, packets).exit_code == 0)
      probe.duration_s = end_of_packets_s(packets, probe.file_start_s).value_or(0);
    probe.video_duration_s = probe.duration_s;
  }
  // A Probe returned from here has a length above 0; later code divides by it and counts frames
  // from it.
  if (!(probe.duration_s > 0)) throw JobError{1, "Tovu could not read that file's length."};
  return probe;
}

// Opens the path once and gives the tools the descriptor's path, so hash, probe and decode see the
// same file even if another is put under that name meanwhile. `missing`, when given, replaces the
// usual not-found sentence.
OpenedVideo open_video(const std::string& path, bool with_hash, const std::string& missing) {
  // Held until the engine ends: the tools it runs read the file through this descriptor.
  static std::vector<UniqueFd> held;
  std::error_code ec;
  auto file = open_regular_file_walked(path, FollowLinks::WhereHeld, ec);
  if (!file) {
    if (ec == changeable_route_error()) {
      throw JobError{1, "Another account on this computer can change a folder on the way to \u201C" +
                            path + "\u201D, so Tovu won't use it."};
    }
    if (!missing.empty()) throw JobError{1, missing};
    throw JobError{1, "Tovu couldn't find \u201C" + path + "\u201D. It may have been moved."};
  }
  OpenedVideo video;
  video.input = held_path(file->fd.get()).string();
  if (with_hash) {
    try {
      video.hash = hash_video_file(*file);
    } catch (const FileHashError& e) {
      throw JobError{1, "Tovu couldn't read \u201C" + path + "\u201D (" + e.text + ")."};
    }
  }
  // Moving the owner keeps the descriptor's number, so the path in `video.input` stays good.
  // Letting it close would leave that path pointing at nothing, or at a file opened later.
  held.push_back(std::move(file->fd));
  return video;
}

// Null when no member has the hash; otherwise a pointer into `members`, good while that list is
// left unchanged. The same file listed twice gives its first place.
const Source* Footage::member(const std::string& h) const {
  for (const auto& m : members) {
    if (m.hash == h) return &m;
  }
  return nullptr;
}

// Needs at least one path, as the name is taken from the first member. Members keep the order
// given, and each starts where the one before it ends.
Footage open_footage(const std::vector<std::string>& paths) {
  Footage footage;
  int64_t offset = 0;
  for (const auto& path : paths) {
    std::error_code ec;
    Source source;
    // Every path the engine stores is absolute.
    source.path = fs::absolute(path, ec).lexically_normal().string();
    source.stem = fs::path(path).stem().string();
    OpenedVideo video = open_video(path);
    source.input = video.input;
    source.hash = video.hash;
    source.probe = probe_file(source.input, fs::path(path).filename().string());
    // Rounded before it is added up, so offsets agree with the stored lengths: 12.3456 s becomes
    // 12346 ms, and the next member starts at 12346. total_s adds the unrounded seconds.
    source.duration_ms = static_cast<int64_t>(std::llround(source.probe.duration_s * 1000));
    source.offset_ms = offset;
    offset += source.duration_ms;
    footage.total_s += source.probe.duration_s;
    char size[96];
    std::snprintf(size, sizeof size, "probe: %.1f s %dx%d %s", source.probe.duration_s,
                  source.probe.display_width, source.probe.display_height,
                  source.probe.has_audio ? "audio" : "no audio");
    log_line(size);
    footage.members.push_back(std::move(source));
  }
  // A single file goes by its own hash and stem. Several get a hash made from the member hashes in
  // order and a name such as "beach +2" for three files.
  if (footage.members.size() == 1) {
    footage.hash = footage.members[0].hash;
    footage.name = footage.members[0].stem;
  } else {
    std::vector<std::string> hashes;
    for (const auto& m : footage.members) hashes.push_back(m.hash);
    footage.hash = reel_identity(hashes);
    footage.name = footage.members[0].stem + " +" + std::to_string(footage.members.size() - 1);
  }
  return footage;
}

// A single file needs no reel rows. For a reel, the transaction makes the reel and its members
// appear together or not at all.
Footage open_footage_recorded(const sql::Database& db, const std::vector<std::string>& paths) {
  Footage footage = open_footage(paths);
  if (footage.is_reel()) {
    sql::Transaction tx(db, true);
    record_reel(db, footage);
    tx.commit();
  }
  return footage;
}

// Does nothing for a single file or where the tables do not exist. An existing reel row keeps its
// name and creation time, while its members are deleted and written anew, so their paths follow
// the files' present places. Call it inside a transaction, or a reader could meet the reel with
// its members missing.
void record_reel(const sql::Database& db, const Footage& footage) {
  if (!footage.is_reel() || !has_table(db, "reels") || !has_table(db, "reel_members")) return;
  insert_row(db, "reels",
             {{"file_hash", footage.hash},
              {"name", footage.name},
              {"duration_s", footage.total_s},
              {"created_at", now_text()}},
             "INSERT OR IGNORE");
  auto clear = db.prepare("DELETE FROM reel_members WHERE reel_hash = ?1");
  clear.bind(1, footage.hash);
  clear.run();
  int64_t position = 0;
  for (const auto& m : footage.members) {
    insert_row(db, "reel_members",
               {{"reel_hash", footage.hash},
                {"position", position++},
                {"file_hash", m.hash},
                {"source_file", m.path},
                {"offset_ms", m.offset_ms},
                {"duration_ms", m.duration_ms}});
  }
}

// The key is the hash and not the path, so a renamed or moved video still finds its analysis.
fs::path analysis_cache_path(const std::string& hash) {
  return work_dir() / "cache" / "premade" / hash / "analysis.json";
}

namespace {

// Four decimals keep the cache small: -23.456789 is stored as -23.4568.
Json numbers_json(const std::vector<double>& values) {
  Json out = Json::array();
  for (double v : values) out.push_back(std::round(v * 10000) / 10000);
  return out;
}

// An entry that is no number becomes 0 instead of being dropped, because a value's place in the
// list is its time.
std::vector<double> numbers_from(const Json& value) {
  std::vector<double> out;
  if (!value.is_array()) return out;
  for (const auto& v : value) out.push_back(v.is_number() ? v.get<double>() : 0.0);
  return out;
}

// Grey frames have one byte per pixel, so one frame is 32 x 18 = 576 bytes. The filter, the size
// checks and the motion loop all rely on this.
constexpr int kFrameW = 32, kFrameH = 18, kFrameBytes = kFrameW * kFrameH;
// Raise this when the saved values change their meaning: load_cached_analysis turns down a file
// with another number.
constexpr int kAnalysisVersion = 1;

}  // namespace

std::optional<Analysis> load_cached_analysis(const std::string& hash, bool fast) {
  auto text = read_file_text(analysis_cache_path(hash));
  if (!text) return std::nullopt;
  Json doc = Json::parse(*text, nullptr, false);
  // The defaults are picked to mismatch: a missing version reads as 0, and a missing "fast" as the
  // opposite of what was asked. A quick analysis therefore does not pass for a full one, nor the
  // other way round.
  if (doc.is_discarded() || !doc.is_object() || doc.value("version", 0) != kAnalysisVersion ||
      doc.value("fast", !fast) != fast) {
    return std::nullopt;
  }
  Analysis a;
  a.duration_s = doc.value("duration_s", 0.0);
  a.has_audio = doc.value("has_audio", false);
  a.rms_db = numbers_from(doc.value("rms_db", Json::array()));
  a.peak = numbers_from(doc.value("peak", Json::array()));
  a.motion_step_s = doc.value("motion_step_s", 0.5);
  a.global_motion = numbers_from(doc.value("global_motion", Json::array()));
  a.residual_motion = numbers_from(doc.value("residual_motion", Json::array()));
  return a;
}

// Has to write the same keys load_cached_analysis reads; a key missing there falls back to a
// default without a word.
void save_analysis(const std::string& hash, bool fast, const Analysis& a) {
  Json doc = Json::object();
  doc["version"] = kAnalysisVersion;
  doc["fast"] = fast;
  doc["duration_s"] = a.duration_s;
  doc["has_audio"] = a.has_audio;
  doc["rms_db"] = numbers_json(a.rms_db);
  doc["peak"] = numbers_json(a.peak);
  doc["motion_step_s"] = a.motion_step_s;
  doc["global_motion"] = numbers_json(a.global_motion);
  doc["residual_motion"] = numbers_json(a.residual_motion);
  fs::path path = analysis_cache_path(hash);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  write_file_atomic(path, to_compact(doc));
}

// Turns one source into loudness and peak per tenth of a second and motion per frame step. Throws
// a JobError when the decode fails or the frames come out short, so a returned Analysis rests on
// complete frames.
Analysis analyse_source(const Source& source, bool fast,
                        const std::function<void(double)>& on_fraction) {
  Analysis a;
  a.duration_s = source.probe.duration_s;
  a.has_audio = source.probe.has_audio;
  // Over 600 s, keyframes alone are decoded even when `fast` is false, with a frame every 2 s
  // instead of every half second.
  bool keyframes_only = fast || a.duration_s > 600;
  a.motion_step_s = keyframes_only ? 2.0 : 0.5;
  // One decode: the sound comes through the pipe (and measures progress), the small grey
  // frames go to a scratch file; without sound the frames come through the pipe.
  double expected =
      a.has_audio ? a.duration_s * 8000 * 2 : a.duration_s / a.motion_step_s * kFrameBytes;
  // For 10 s the expected total is 160000 bytes with sound (8000 samples of 2 bytes a second), or
  // 20 frames of 576 = 11520 without. Starting last_sent at -1 lets the first chunk report; after
  // that a report takes a step of 0.05.
  double read = 0, last_sent = -1;
  auto advance = [&](size_t bytes) {
    read += static_cast<double>(bytes);
    double fraction = std::min(1.0, read / std::max(1.0, expected));
    if (fraction - last_sent >= 0.05) {
      last_sent = fraction;
      on_fraction(fraction);
    }
  };

  std::string audio_pending;
  // Samples are scaled to -1..1. A block steady at 0.5 gives about -6 dB and a peak of 0.5;
  // silence has no logarithm and gets the floor of -90.
  auto add_audio_block = [&](const int16_t* samples, size_t count) {
    double sum = 0, peak = 0;
    for (size_t i = 0; i < count; ++i) {
      double v = samples[i] / 32768.0;
      sum += v * v;
      peak = std::max(peak, std::abs(v));
    }
    double rms = count ? std::sqrt(sum / static_cast<double>(count)) : 0;
    a.rms_db.push_back(rms > 0 ? std::max(-90.0, 20 * std::log10(rms)) : -90.0);
    a.peak.push_back(peak);
  };
  // 800 samples at 8000 a second are 0.1 s, which is the time step of rms_db and peak.
  constexpr size_t kBlockBytes = 800 * 2;

  std::string frames;
  ScratchDir scratch;
  fs::path frames_file = scratch.file("frames.gray");
  char vf[96];
  // A step of 0.5 s gives "fps=2", one of 2 s gives "fps=0.5".
  std::snprintf(vf, sizeof vf, "fps=%g,scale=%d:%d,format=gray", 1.0 / a.motion_step_s, kFrameW,
                kFrameH);
  std::vector<std::string> args;
  // This is a decoding option for the input, so it has to stand before "-i".
  if (keyframes_only) args = {"-skip_frame", "nokey"};
  args.insert(args.end(), {"-i", source.input});
  if (a.has_audio) {
    // Sound that starts late is measured where it plays: silence fills the time before it.
    args.insert(args.end(), {"-map", "0:a:0", "-af", "aresample=8000:async=1:first_pts=0", "-ac",
                             "1", "-f", "s16le", "pipe:1",
                             "-map", "0:V:0", "-vf", vf, "-f", "rawvideo", frames_file.string()});
  } else {
    // The capital V passes over cover pictures and thumbnails, which a small v would count as
    // video.
    args.insert(args.end(), {"-map", "0:V:0", "-vf", vf, "-f", "rawvideo", "pipe:1"});
  }
  const std::string what = "Tovu couldn't look through " + source.stem;
  try {
    run_ffmpeg(args, what + ".", [&](std::string_view chunk) {
      if (a.has_audio) {
        audio_pending.append(chunk);
        // Only whole blocks are used: of 4000 waiting bytes, 3200 make two blocks and 800 wait for
        // the next chunk. A block split across chunks would otherwise be measured as two short
        // ones.
        size_t whole = audio_pending.size() / kBlockBytes * kBlockBytes;
        for (size_t at = 0; at < whole; at += kBlockBytes) {
          add_audio_block(reinterpret_cast<const int16_t*>(audio_pending.data() + at), 800);
        }
        audio_pending.erase(0, whole);
      } else {
        frames.append(chunk);
      }
      advance(chunk.size());
    });
  } catch (const JobError& e) {
    // The frames go to Tovu's work folder: a drive there that took no more is named.
    if (auto refused = work_folder_trouble_text(what)) throw JobError{e.code, *refused};
    throw;
  }
  // What is left is shorter than a block and is measured over the samples it has; a lone odd byte
  // is no sample and is ignored.
  if (audio_pending.size() >= 2) {
    add_audio_block(reinterpret_cast<const int16_t*>(audio_pending.data()),
                    audio_pending.size() / 2);
  }
  if (a.has_audio) frames = read_file_text(frames_file).value_or("");
  // ffmpeg can leave the frames file cut short (a full work drive, a tool stopped) and still end
  // well: the frames are relied on only once they are all there. Each step of the picture's
  // length gives one frame, a frame or two either way; from keyframes alone the count is not
  // known ahead (it depends where the keyframes fall), but a frame cut through is a cut all the
  // same; there, the work folder's drive in trouble once the write is over is taken as one too.
  const double picture_s =
      source.probe.video_duration_s > 0 ? source.probe.video_duration_s : a.duration_s;
  // For 10.3 s at half a second, 20 frames are promised; 18 pass and 17 count as cut short. With
  // keyframes the promise is 0, so just the whole-frame test can fail.
  const double promised = keyframes_only ? 0 : std::floor(picture_s / a.motion_step_s);
  const bool cut_short = frames.size() % kFrameBytes != 0 ||
                         static_cast<double>(frames.size() / kFrameBytes) + 2 < promised;
  // The drive is asked about just when there is sound, since without it the frames came through
  // the pipe and no file was written.
  if (cut_short || (keyframes_only && a.has_audio && drive_trouble(work_dir()))) {
    if (auto refused = work_folder_trouble_text(what)) throw JobError{1, *refused};
    throw JobError{1, what + ": its frames came out cut short. Try again."};
  }

  std::vector<unsigned char> previous;
  double previous_mean = 0;
  // The first frame has nothing before it and gets 0 for both values, so the lists have one entry
  // per frame and index times motion_step_s is the time.
  for (size_t at = 0; at + kFrameBytes <= frames.size(); at += kFrameBytes) {
    auto* frame = reinterpret_cast<const unsigned char*>(frames.data() + at);
    double mean = 0;
    for (int i = 0; i < kFrameBytes; ++i) mean += frame[i];
    mean /= kFrameBytes;
    double global = 0, residual = 0;
    if (!previous.empty()) {
      for (int i = 0; i < kFrameBytes; ++i) {
        double before = previous[static_cast<size_t>(i)];
        global += std::abs(frame[i] - before);
        // Taking each frame's mean out leaves changes within the picture. If every pixel goes from
        // 100 to 120, global is 20/255, about 0.078, and residual is 0.
        residual += std::abs((frame[i] - mean) - (before - previous_mean));
      }
      global /= kFrameBytes * 255.0;
      residual /= kFrameBytes * 255.0;
    }
    a.global_motion.push_back(global);
    a.residual_motion.push_back(residual);
    previous.assign(frame, frame + kFrameBytes);
    previous_mean = mean;
  }
  // The expected byte count is an estimate and may not be reached, so the end is reported
  // outright.
  on_fraction(1.0);
  return a;
}

}  // namespace tovu::standin
