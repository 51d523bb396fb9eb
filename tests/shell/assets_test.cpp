#include <gtest/gtest.h>

#include "shell/asset_table.hpp"
#include "shell/scheme_handler.hpp"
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
  EXPECT_EQ(icon->bytes.substr(1, 3), "PNG");

  bool script = false, style = false, font = false;
  for (size_t i = 0; i < kEmbeddedAssetCount; ++i) {
    std::string type = kEmbeddedAssets[i].content_type;
    script |= type == "text/javascript; charset=utf-8";
    style |= type == "text/css; charset=utf-8";
    font |= type == "font/woff2";
    EXPECT_LT(kEmbeddedAssets[i].packed_size, kEmbeddedAssets[i].plain_size + 64);
  }
  EXPECT_TRUE(script && style && font);

  EXPECT_FALSE(find_asset("/missing.js"));
  EXPECT_FALSE(find_asset("index.html"));
}

TEST(EmbeddedAssets, ThePagePolicyComesFirstInItsHead) {
  EXPECT_EQ(with_security_policy("<html><head><title>T</title></head></html>", "default-src 'self'"),
            "<html><head><meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
            "'self'\"><title>T</title></head></html>");
}

}  // namespace
}  // namespace tovu::shell
