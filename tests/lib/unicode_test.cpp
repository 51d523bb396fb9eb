#include "lib/unicode.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tovu {
namespace {

bool icu_is_mapped() {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find("libicuuc") != std::string::npos;
}

// Lower-casing and letter classes need ICU's tables, which open on first use.
TEST(Unicode, CasesAndClassesBeyondAsciiWithIcuOpenedOnFirstUse) {
  if (icu_is_mapped()) GTEST_SKIP() << "ICU was opened by an earlier test in this process";
  EXPECT_EQ(unicode_lower("ÉCOLE Über ΣΟΦΙΑ abc"), "école über σοφια abc");
  EXPECT_TRUE(icu_is_mapped());
  EXPECT_EQ(unicode_lower("NOT \xFF UTF-8"), "NOT \xFF UTF-8");  // unreadable: as it stands
  for (char32_t c : {U'é', U'Ж', U'漢', U'٣', U'½', U'7'}) EXPECT_TRUE(is_unicode_alphanumeric(c));
  for (char32_t c : {U'-', U' ', U'_', U'😀', U'\u0301'}) EXPECT_FALSE(is_unicode_alphanumeric(c));
}

// Names compare by one fold that knows no context: Σ, σ and final ς are one letter wherever they
// stand, as a drive that folds case sees them.
TEST(Unicode, NamesFoldCaseWithoutContext) {
  const std::string odos = fold_case("ΟΔΟΣ");  // ΟΔΟΣ
  for (const char* same : {"οδος", "οδοσ",
                           "ΟΔΟΣ.mp4"}) {
    const std::string folded = fold_case(same);
    EXPECT_EQ(folded.substr(0, odos.size()), odos) << same;
  }
  EXPECT_EQ(fold_case("ΟΔΟΣ.mp4"), fold_case("οδος.MP4"));
  EXPECT_EQ(fold_case("Über"), fold_case("über"));
  EXPECT_EQ(fold_case("Straße"), fold_case("STRASSE"));
  EXPECT_NE(fold_case("Trip"), fold_case("Trap"));
  EXPECT_EQ(fold_case("NOT \xFF UTF-8"), "NOT \xFF UTF-8");
}

}  // namespace
}  // namespace tovu
