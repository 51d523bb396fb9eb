#pragma once
// Reading a dropped video with ffprobe: the flat facts the interface needs (VideoProbe),
// the refusal of files the engine cannot handle, and the file hash that names the video.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "command/command.hpp"
#include "lib/files.hpp"
#include "lib/json.hpp"

namespace tovu {

// What ffprobe says of the main video stream and the file's length.
struct VideoFacts {
  double duration_s = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t display_width = 0;
  uint32_t display_height = 0;
  double fps = 0;
  int32_t rotation = 0;
  std::string video_codec;
  bool has_audio = false;
};

// What the interface learns of a dropped video: the file, its hash and ffprobe's facts.
struct VideoProbe : VideoFacts {
  std::string path;
  std::string name;
  std::string file_hash;
  uint64_t size_bytes = 0;
  static void fields(auto& self, auto&& field) {
    field("path", self.path);
    field("name", self.name);
    field("file_hash", self.file_hash);
    field("size_bytes", self.size_bytes);
    field("duration_s", self.duration_s);
    field("width", self.width);
    field("height", self.height);
    field("display_width", self.display_width);
    field("display_height", self.display_height);
    field("fps", self.fps);
    field("rotation", self.rotation);
    field("video_codec", self.video_codec);
    field("has_audio", self.has_audio);
  }
};

inline constexpr const char* kUnstitchedText =
    "This is 360 footage straight from the camera: each lens as its own picture, not yet "
    "stitched into one. Tovu can't stitch it yet. Export a flat or 360 MP4 from the Insta360 "
    "app or Studio and open that instead.";

// The longest ffprobe may take before it is stopped and the file counts as unreadable.
inline constexpr std::chrono::seconds kProbeTimeLimit{60};

// A video is opened once, and everything the probe learns (ffprobe's facts, the camera's
// trailer, the size and the hash) is read from that open file: a name swapped meanwhile
// changes nothing. Throws CommandError "No such file: ..." or, for a folder, a pipe or a
// device (which could keep a reader waiting for good), the sentence that it is no file Tovu
// can open.
OpenedFile open_video(const std::string& path);

// The facts of ffprobe's JSON answer for the video at path, open as `file`, or the failure
// refusing it. The length is where the picture ends, from the file's start; when the answer
// states none, `measured_s` (what the file's packets give) stands in.
std::variant<VideoFacts, CommandError> read_probe_answer(
    const Json& answer, const std::string& path, const OpenedFile& file,
    std::optional<double> measured_s = std::nullopt);

// Rotation in degrees from the display matrix side data, else the rotate tag; 0 when absent.
int32_t stream_rotation(const Json& stream);
// "num/den" or a bare number; 0 for nothing, text that does not parse or a zero denominator.
double parse_frame_rate(const Json* rate);
// Unstitched dual-lens footage: two square lens pictures, or the camera's own file holding
// one square or 2:1 picture without spherical metadata.
bool is_unstitched_dual_lens(const OpenedFile& video, const Json& streams);

// The file hash of the open video found at path; throws CommandError with "cannot read ..."
// and the system's words.
std::string file_hash(const std::string& path, const OpenedFile& video);

// Runs ffprobe on the open video found at path and answers what the interface learns of it;
// throws CommandError with the sentence for the user. The path must already have passed the
// source-path check.
VideoProbe probe_with(const std::string& ffprobe, const std::string& path,
                      const OpenedFile& video,
                      std::chrono::milliseconds limit = kProbeTimeLimit);

}  // namespace tovu
