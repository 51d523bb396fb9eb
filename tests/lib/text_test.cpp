#include "lib/text.hpp"

#include <gtest/gtest.h>

namespace tovu {
namespace {

TEST(Text, TrimRemovesUnicodeWhiteSpace) {
  EXPECT_EQ(trim(" \t\n a b \r"), "a b");
  EXPECT_EQ(trim("\u00A0\u3000x\u2003"), "x");
  EXPECT_EQ(trim("\u200Bx"), "\u200Bx");  // zero-width space is not White_Space
  EXPECT_EQ(trim("   "), "");
  EXPECT_TRUE(is_blank("\u2028 "));
}

TEST(Text, Utf8) {
  EXPECT_TRUE(is_valid_utf8("caf\xC3\xA9"));
  EXPECT_FALSE(is_valid_utf8("\xC3"));
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));      // overlong
  EXPECT_EQ(utf8_lossy("a\xFF" "b"), "a\uFFFD" "b");
}

}  // namespace
}  // namespace tovu
