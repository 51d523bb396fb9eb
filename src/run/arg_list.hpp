#pragma once
// Small helpers for building engine argument lists.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tovu {

// Exact, case-sensitive membership of a value in a list of known words.
inline bool one_of(std::string_view value, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

inline void push(std::vector<std::string>& args, std::initializer_list<std::string> items) {
  args.insert(args.end(), items.begin(), items.end());
}

inline void append(std::vector<std::string>& args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
}

}  // namespace tovu
