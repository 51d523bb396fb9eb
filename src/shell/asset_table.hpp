#pragma once
// The interface's files, compiled into the executable Brotli-compressed at build time and
// decompressed when served. Keyed by the absolute URL path ("/index.html").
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

struct Asset {
  std::string content_type;
  std::string bytes;  // decompressed
};

// The entry for an absolute URL path, decompressed; none for a path not in the table.
std::optional<Asset> find_asset(std::string_view path);

}  // namespace tovu::shell
