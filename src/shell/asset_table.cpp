/*
 * Looks up an embedded file by its exact path, decompresses it into a string of its own, and then
 * lets go of the packed pages.
 */
#include "shell/asset_table.hpp"

#include <brotli/decode.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace tovu::shell {

namespace {

// Drops the whole pages of the packed array from this process's memory. Pages it shares with
// other data at either end stay.
void release_packed_pages() {
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<uintptr_t>(kPackedAssets.data);
  // The start rounds up and the end down: with 4096-byte pages, an array from 5000 to 20000
  // releases 8192 to 16384. An array that covers no whole page releases nothing.
  const uintptr_t first = (begin + page - 1) / page * page;
  const uintptr_t end = (begin + kPackedAssets.size) / page * page;
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

}  // namespace

std::optional<Asset> find_asset(std::string_view path) {
  for (size_t i = 0; i < kEmbeddedAssetCount; ++i) {
    const EmbeddedAsset& entry = kEmbeddedAssets[i];
    if (path != entry.path) continue;
    Asset asset{entry.content_type, std::string(entry.plain_size, '\0')};
    size_t size = entry.plain_size;
    // `size` goes in as the room available and comes back as the bytes written, so a shorter
    // result is also refused.
    const bool whole = BrotliDecoderDecompress(entry.packed_size, entry.data, &size,
                                               reinterpret_cast<uint8_t*>(asset.bytes.data())) ==
                           BROTLI_DECODER_RESULT_SUCCESS &&
                       size == entry.plain_size;
    release_packed_pages();
    if (!whole) return std::nullopt;
    return asset;
  }
  return std::nullopt;
}

}  // namespace tovu::shell
