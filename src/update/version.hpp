#pragma once
// Release versions compared part by part as numbers: 0.3.10 comes after 0.3.9, and a missing
// part counts as -1, so 0.3 comes before 0.3.0.
#include <optional>
#include <string_view>

namespace tovu {

// Negative, zero or positive as a is before, equal to or after b; none when either is not a
// version (dot-separated whole numbers, an optional leading "v").
std::optional<int> compare_versions(std::string_view a, std::string_view b);

}  // namespace tovu
