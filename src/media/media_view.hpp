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
inline constexpr const char* kNotAKnownVideo = "That is not a video Tovu knows.";

std::filesystem::path media_dir(const std::string& file_hash);

// The MediaView object of a video; never fails.
Json media_view(const std::string& file_hash);

// The strip of a finished manifest whose picture exists, or none.
std::optional<MediaStrip> read_media_manifest(const std::string& file_hash);

// Writes the member "strip" of a result object: null or the geometry.
void serialize_strip_geometry(Json& object, const std::optional<StripGeometry>& strip);

// The length of proxy.part.mp4 as 8 little-endian bytes, then up to min(max, length -
// offset, 4 MiB) bytes from offset. Throws CommandError for a bad hash or a failed read.
std::vector<uint8_t> growing_preview(const std::string& file_hash, uint64_t offset, uint64_t max);

}  // namespace tovu
