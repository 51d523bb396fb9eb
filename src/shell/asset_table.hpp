#pragma once
// The interface's files, compiled into the executable Brotli-compressed at build time and
// decompressed when served. Keyed by the absolute URL path ("/index.html").
//
// The compressed bytes of all files lie in one array, read only while a file is served. After
// each serve its pages are dropped from the window's memory: they are the executable's own
// read-only pages, so the next serve finds them in the file again.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tovu::shell {

struct EmbeddedAsset {
  const char* path;
  const char* content_type;
  const unsigned char* data;
  size_t packed_size;
  size_t plain_size;
};

extern const EmbeddedAsset kEmbeddedAssets[];
extern const size_t kEmbeddedAssetCount;

// The one array that every entry's data points into.
struct PackedAssets {
  const unsigned char* data;
  size_t size;
};
extern const PackedAssets kPackedAssets;

struct Asset {
  std::string content_type;
  std::string bytes;  // decompressed
};

// The entry for an absolute URL path, decompressed; none for a path not in the table.
std::optional<Asset> find_asset(std::string_view path);

}  // namespace tovu::shell
