#pragma once
// The media previews the engine prepares per video in <work>/media/<file hash>: what the
// interface can show now (MediaView), the strip for other listings, and byte windows of
// the proxy while it is still being written.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/json_fields.hpp"

namespace tovu {

struct StripGeometry {
  std::string path;  // relative to the media folder
  uint32_t columns = 0;
  uint32_t rows = 0;
  uint32_t tile_width = 0;
  uint32_t tile_height = 0;
  double interval_s = 0;
  uint32_t count = 0;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("path", self.path);
    field("columns", self.columns);
    field("rows", self.rows);
    field("tile_width", self.tile_width);
    field("tile_height", self.tile_height);
    field("interval_s", self.interval_s);
    field("count", self.count);
  }
};

struct MediaStrip {
  StripGeometry geometry;
  std::filesystem::path picture;  // full path of the strip picture
};

inline constexpr uint64_t kPreviewWindowLimit = 4ull << 20;

// The most peaks an answer carries. The whole-video strip and waveform show a few hundred
// bars, so a long recording's peaks (ten a second for hours) are answered reduced.
inline constexpr size_t kPeaksAnswered = 4000;

// Peaks as answered: every value as the 32-bit float it is stored as, null where it is not
// finite. Over the bound, each answered peak stands for `step` stored ones in a row and is
// the largest of their magnitudes, so a short loud moment stays visible.
struct AnsweredPeaks {
  std::vector<std::optional<double>> values;
  size_t step = 1;
};
AnsweredPeaks answer_peaks(const std::vector<double>& stored, size_t first, size_t last,
                           size_t bound = kPeaksAnswered);

// A stretch of a video's peaks, as close as the bound allows to the rate they are stored at:
// for the timelines that zoom in on part of a long video.
struct PeaksStretch {
  double from_s = 0;    // where the first answered peak starts
  double peaks_hz = 0;  // answered peaks per second; 0 when there are none
  std::vector<std::optional<double>> peaks;
  static void fields(auto& self, auto&& field) {
    field("from_s", self.from_s);
    field("peaks_hz", self.peaks_hz);
    field("peaks", self.peaks);
  }
};
inline constexpr const char* kNotAKnownVideo = "That is not a video Tovu knows.";

// What the interface can show of a video now: before the proxy is ready, at most the early
// strip; then the proxy, the strip and the peaks.
struct MediaView {
  bool ready = false;
  int32_t rotation = 0;
  double duration_s = 0;
  std::optional<std::string> proxy_path;
  std::optional<std::string> strip_path;
  std::optional<StripGeometry> strip;
  std::vector<std::optional<double>> peaks;
  double peaks_hz = 0;
  static void fields(auto& self, auto&& field) {
    field("ready", self.ready);
    field("rotation", self.rotation);
    field("duration_s", self.duration_s);
    field("proxy_path", self.proxy_path);
    field("strip_path", self.strip_path);
    field("strip", self.strip);
    field("peaks", self.peaks);
    field("peaks_hz", self.peaks_hz);
  }
};

std::filesystem::path media_dir(const std::string& file_hash);

// What the interface can show of a video now; never fails.
MediaView media_view(const std::string& file_hash);

// The peaks of a finished video from `from_s` to `to_s` (seconds); none when the video has
// no peaks or the stretch lies outside them. Never fails.
PeaksStretch media_peaks(const std::string& file_hash, double from_s, double to_s);

// The strip of a finished manifest whose picture exists, or none.
std::optional<MediaStrip> read_media_manifest(const std::string& file_hash);
// The same from the media folder `media` (the work folder's, found once by a caller that reads
// many videos').
std::optional<MediaStrip> read_media_manifest(const std::filesystem::path& media,
                                              const std::string& file_hash);

// The length of proxy.part.mp4 as 8 little-endian bytes, then up to min(max, length -
// offset, 4 MiB) bytes from offset. Throws CommandError for a bad hash or a failed read.
std::vector<uint8_t> growing_preview(const std::string& file_hash, uint64_t offset, uint64_t max);

}  // namespace tovu
