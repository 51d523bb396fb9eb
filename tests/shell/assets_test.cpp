/*
 * Checks the interface files built into the program: that they are found by path, unpack to the
 * bytes of the built interface, and do not keep their packed form in memory. `find_asset` unpacks
 * a file from the `kPackedAssets` block, which the entries of `kEmbeddedAssets` point into. The
 * last test covers the security policy put into a page.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>

#include "shell/asset_table.hpp"
#include "shell/scheme_handler.hpp"
#include "support/pagemap.hpp"
#include "support/temp_env.hpp"

namespace tovu::shell {
namespace {

TEST(EmbeddedAssets, ServeTheBuiltInterfaceDecompressed) {
  auto index = find_asset("/index.html");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->content_type, "text/html; charset=utf-8");
  EXPECT_EQ(index->bytes, testing::read_file(std::string(TOVU_UI_DIST) + "/index.html"));
  auto icon = find_asset("/window-icons/dark.png");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->content_type, "image/png");
  // A PNG file starts with a byte that is not text, so the letters begin at position 1.
  EXPECT_EQ(icon->bytes.substr(1, 3), "PNG");

  bool script = false, style = false, font = false;
  for (size_t i = 0; i < kEmbeddedAssetCount; ++i) {
    std::string type = kEmbeddedAssets[i].content_type;
    script |= type == "text/javascript; charset=utf-8";
    style |= type == "text/css; charset=utf-8";
    font |= type == "font/woff2";
    // Compression can make a tiny file slightly larger, hence the allowance.
    EXPECT_LT(kEmbeddedAssets[i].packed_size, kEmbeddedAssets[i].plain_size + 64);
  }
  EXPECT_TRUE(script && style && font);
  // The whole interface, as the window carries it, stays within 500 KB compressed.
  EXPECT_LE(kPackedAssets.size, 500'000u);

  EXPECT_FALSE(find_asset("/missing.js"));
  // Paths are matched with their leading slash.
  EXPECT_FALSE(find_asset("index.html"));
}

// Counts the pages of the packed block that are in memory now, whichever file they belong to.
size_t resident_packed_pages() {
  const auto begin = reinterpret_cast<uintptr_t>(kPackedAssets.data);
  return testing::resident_pages(begin, begin + kPackedAssets.size);
}

TEST(EmbeddedAssets, ThePackedBytesLeaveMemoryOnceServedAndServeAlikeAgain) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  ASSERT_GT(kPackedAssets.size, 4 * page);
  for (size_t i = 0; i < kEmbeddedAssetCount; ++i) {
    const auto* data = kEmbeddedAssets[i].data;
    EXPECT_TRUE(data >= kPackedAssets.data &&
                data + kEmbeddedAssets[i].packed_size <= kPackedAssets.data + kPackedAssets.size);
  }
  // Read every page, as serving every file would.
  volatile unsigned sum = 0;
  // One read per page is enough to bring it into memory, and `volatile` keeps the loop from being
  // optimised away.
  for (size_t i = 0; i < kPackedAssets.size; i += page) sum = sum + kPackedAssets.data[i];
  EXPECT_GT(resident_packed_pages(), 0u);

  auto first = find_asset("/index.html");
  ASSERT_TRUE(first);
  // Serving one file releases the whole block, not just that file's pages.
  EXPECT_EQ(resident_packed_pages(), 0u);
  // Read back from the file: the same bytes, for this file and the largest.
  EXPECT_EQ(find_asset("/index.html")->bytes, first->bytes);
  size_t largest = 0;
  for (size_t i = 1; i < kEmbeddedAssetCount; ++i) {
    if (kEmbeddedAssets[i].plain_size > kEmbeddedAssets[largest].plain_size) largest = i;
  }
  auto big = find_asset(kEmbeddedAssets[largest].path);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->bytes, testing::read_file(std::string(TOVU_UI_DIST) + kEmbeddedAssets[largest].path));
  // A path that is not there is not served and leaves the packed bytes alone.
  EXPECT_FALSE(find_asset("/missing.js"));
}

// A policy in a meta tag governs only what follows it, so it has to stand ahead of the title and
// everything else in the head.
TEST(EmbeddedAssets, ThePagePolicyComesFirstInItsHead) {
  EXPECT_EQ(with_security_policy("<html><head><title>T</title></head></html>", "default-src 'self'"),
            "<html><head><meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
            "'self'\"><title>T</title></head></html>");
}

}  // namespace
}  // namespace tovu::shell
