/*
 * Pins compare_versions with a table of pairs: parts compare as numbers, so 0.3.10 ranks above
 * 0.3.9, a leading v is accepted, and empty, non-numeric or overflowing text gives no order.
 */
#include "update/version.hpp"

#include <gtest/gtest.h>

namespace tovu {
namespace {

TEST(CompareVersions, PartByPartAsNumbersWithAMissingPartBeforeZero) {
  struct Case {
    const char* a;
    const char* b;
    std::optional<int> order;
  } cases[] = {
      {"0.3.10", "0.3.9", 1}, {"0.3.8", "0.3.8", 0}, {"0.3", "0.3.0", -1},
      {"v1.0.0", "0.9.9", 1}, {"0.3.8", "0.4", -1},  {"", "0.3.8", std::nullopt},
      {"0.3.x", "0.3.8", std::nullopt},              {"0..3", "0.3", std::nullopt},
      {"99999999999999999999", "1", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
  }
}

}  // namespace
}  // namespace tovu
