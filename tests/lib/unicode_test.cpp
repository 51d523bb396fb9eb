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

}  // namespace
}  // namespace tovu
