#include "shell/asset_table.hpp"

#include <brotli/decode.h>

namespace tovu::shell {

std::optional<Asset> find_asset(std::string_view path) {
  for (size_t i = 0; i < kEmbeddedAssetCount; ++i) {
    const EmbeddedAsset& entry = kEmbeddedAssets[i];
    if (path != entry.path) continue;
    Asset asset{entry.content_type, std::string(entry.plain_size, '\0')};
    size_t size = entry.plain_size;
    if (BrotliDecoderDecompress(entry.packed_size, entry.data, &size,
                                reinterpret_cast<uint8_t*>(asset.bytes.data())) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        size != entry.plain_size) {
      return std::nullopt;
    }
    return asset;
  }
  return std::nullopt;
}

}  // namespace tovu::shell
