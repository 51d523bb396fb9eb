/*
 * Checks the UTF-8 helpers, which work on whole characters and tolerate ill-formed bytes. The
 * table for next_char fixes what one decoding step takes, and encoding is then checked by decoding
 * its output again. The tests for counting, cutting and collapsing use multi-byte text and stray
 * bytes to show that a cut lands between characters.
 */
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
  // The literal is split because b is a hex digit: written as one, \xFFb would be read as a single
  // escape.
  EXPECT_EQ(utf8_lossy("a\xFF" "b"), "a\uFFFD" "b");
}

TEST(Text, NextCharDecodesOrTakesOneIllFormedByte) {
  struct Case {
    std::string text;
    char32_t code_point;
    size_t size;
    bool valid;
  } cases[] = {
      {"a", 'a', 1, true},
      {"\xC3\xA9", 0xE9, 2, true},
      {"\xE2\x82\xAC", 0x20AC, 3, true},
      {"\xF0\x9F\x98\x80", 0x1F600, 4, true},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
      {"\xC3", 0xFFFD, 1, false},              // cut short
      {"\xC3" "a", 0xFFFD, 1, false},          // not continued
      {"\x80", 0xFFFD, 1, false},              // a lone continuation byte
      {"\xC0\xAF", 0xFFFD, 1, false},          // overlong
      {"\xED\xA0\x80", 0xFFFD, 1, false},      // surrogate
      {"\xF4\x90\x80\x80", 0xFFFD, 1, false},  // past U+10FFFF
      {"\xFF", 0xFFFD, 1, false},
  };
  for (const auto& c : cases) {
    // An ill-formed start takes one byte whatever follows, so a caller stepping by size still
    // moves on: \xC0\xAF gives U+FFFD with size 1, not 2.
    Utf8Char got = next_char(c.text, 0);
    EXPECT_EQ(static_cast<uint32_t>(got.code_point), static_cast<uint32_t>(c.code_point))
        << testing::PrintToString(c.text);
    EXPECT_EQ(got.size, c.size) << testing::PrintToString(c.text);
    EXPECT_EQ(got.valid, c.valid) << testing::PrintToString(c.text);
  }
}

TEST(Text, AppendUtf8EncodesWhatNextCharDecodes) {
  // The values sit on both sides of each change in length: 0x7F takes one byte and 0x80 two, 0x7FF
  // two and 0x800 three, 0xFFFF three and 0x10000 four.
  for (uint32_t value : {0x0u, 0x41u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFDu, 0xFFFFu, 0x10000u,
                         0x1F600u, 0x10FFFFu}) {
    std::string text;
    append_utf8(text, value);
    Utf8Char back = next_char(text, 0);
    // U+FFFD is in the list too, and valid is what tells a real one from the one reported for a
    // bad byte.
    EXPECT_TRUE(back.valid) << value;
    EXPECT_EQ(static_cast<uint32_t>(back.code_point), value);
    EXPECT_EQ(back.size, text.size()) << value;
  }
  for (uint32_t bad : {0xD800u, 0xDFFFu, 0x110000u}) {
    std::string text;
    append_utf8(text, bad);
    EXPECT_EQ(text, "\uFFFD") << bad;
  }
}

TEST(Text, CountingAndCuttingNeverSplitASequence) {
  struct Case {
    std::string text;
    size_t n;
    std::string first, last;
    size_t count;
  } cases[] = {
      {"h\u00E9llo", 2, "h\u00E9", "lo", 5},
      {"x\U0001F600\U0001F601\u00E9\U0001F602", 4, "x\U0001F600\U0001F601\u00E9",
       "\U0001F600\U0001F601\u00E9\U0001F602", 5},
      {"ab", 4, "ab", "ab", 2},
      {"", 3, "", "", 0},
      {"a", 0, "", "", 1},
      // Ill-formed bytes are kept as they are: a stray continuation byte stays with the
      // character before it, a lead byte without its continuation counts as one.
      {"\xC3\xA9\xA9x", 1, "\xC3\xA9\xA9", "x", 2},
      {"\x80\x80" "abc", 1, "\x80\x80" "a", "c", 3},
      {"\xC3" "ab", 1, "\xC3", "b", 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(first_chars(c.text, c.n), c.first) << testing::PrintToString(c.text);
    EXPECT_EQ(last_chars(c.text, c.n), c.last) << testing::PrintToString(c.text);
    EXPECT_EQ(char_count(c.text), c.count) << testing::PrintToString(c.text);
  }
  // Asking for more than the three characters counted gives back the whole text, the stray bytes
  // in front included.
  EXPECT_EQ(last_chars("\x80\x80" "abc", 4), "\x80\x80" "abc");
}

TEST(Text, Utf8PrefixEndsWhereACharacterBegins) {
  struct Case {
    std::string text;
    size_t max_bytes;
    std::string prefix;
  } cases[] = {
      {"a\u00E9", 1, "a"},  {"a\u00E9", 2, "a"},           {"a\u00E9", 3, "a\u00E9"},
      {"\U0001F600b", 3, ""}, {"\U0001F600b", 4, "\U0001F600"}, {"abc", 10, "abc"},
      {"\u00E9", 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_prefix(c.text, c.max_bytes), c.prefix)
        << testing::PrintToString(c.text) << " " << c.max_bytes;
  }
}

TEST(Text, CollapseWhiteSpaceJoinsWordsThenCuts) {
  struct Case {
    std::string text;
    // Counted in characters after the white space is joined: "ab   cd" becomes "ab cd", and 3
    // keeps "ab" with the space behind it.
    size_t limit;
    std::string collapsed;
  } cases[] = {
      {"  Trip \t to\n\u00A0the\u3000sea  ", 40, "Trip to the sea"},
      {"\u2003 \n", 40, ""},
      {"caf\u00E9 au lait", 6, "caf\u00E9 a"},  // characters, not bytes
      {"ab   cd", 3, "ab "},
      {"a\xFF  b", 10, "a\xFF b"},  // an ill-formed byte is kept as it is
  };
  for (const auto& c : cases) {
    EXPECT_EQ(collapse_white_space(c.text, c.limit), c.collapsed) << testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace tovu
