/*
 * Checks the helpers that number SQL placeholders from 1 and read comma-separated id lists.
 */
#include "lib/sqlite.hpp"

#include <gtest/gtest.h>

namespace tovu {
namespace {

TEST(SqlHelpers, PlaceholdersAndIdLists) {
  EXPECT_EQ(sql_placeholders(3), "?1, ?2, ?3");
  EXPECT_EQ(sql_placeholders(0), "");
  EXPECT_EQ(parse_id_list("12, 15,x,,-3"), (std::vector<int64_t>{12, 15, -3}));
  EXPECT_EQ(parse_id_list(""), std::vector<int64_t>{});
  // "+-2" and the twenty-digit number, too big for int64_t, are dropped.
  EXPECT_EQ(parse_id_list("+7,+-2,99999999999999999999, 4 "), (std::vector<int64_t>{7, 4}));
}

}  // namespace
}  // namespace tovu
