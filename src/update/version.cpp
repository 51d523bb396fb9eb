/*
 * Splits each version text into a list of whole numbers and lets the first difference from the
 * left decide the order.
 */
#include "update/version.hpp"

#include <cstdint>
#include <vector>

namespace tovu {
namespace {

// The loop runs one step past the end so the last part closes like one before a dot. An empty part
// ("", "1..2", "1.") or a tenth digit in a part refuses the whole text; "v0.3.10" gives {0, 3,
// 10}.
std::optional<std::vector<int64_t>> parts_of(std::string_view text) {
  if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
  std::vector<int64_t> parts;
  int64_t value = 0;
  size_t digits = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '.') {
      if (digits == 0) return std::nullopt;
      parts.push_back(value);
      value = 0;
      digits = 0;
    } else if (text[i] >= '0' && text[i] <= '9' && digits < 9) {
      value = value * 10 + (text[i] - '0');
      ++digits;
    } else {
      return std::nullopt;
    }
  }
  return parts;
}

}  // namespace

std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  auto left = parts_of(a);
  auto right = parts_of(b);
  if (!left || !right) return std::nullopt;
  size_t count = std::max(left->size(), right->size());
  for (size_t i = 0; i < count; ++i) {
    int64_t x = i < left->size() ? (*left)[i] : -1;
    int64_t y = i < right->size() ? (*right)[i] : -1;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace tovu
