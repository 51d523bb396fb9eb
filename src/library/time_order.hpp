#pragma once
// Rows of a listing placed in project time (reel time for a reel).
#include <algorithm>
#include <utility>
#include <vector>

namespace tovu::library {

// The rows, each with the time in seconds it is placed at, by time, keeping their order among
// equal times.
template <class Row>
std::vector<Row> by_time(std::vector<std::pair<double, Row>>& rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Row> list;
  list.reserve(rows.size());
  for (auto& row : rows) list.push_back(std::move(row.second));
  return list;
}

}  // namespace tovu::library
