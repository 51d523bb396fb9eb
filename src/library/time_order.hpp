#pragma once
// Rows of a listing placed in project time (reel time for a reel).
#include <algorithm>
#include <utility>
#include <vector>

#include "lib/json.hpp"

namespace tovu::library {

// A row and the time, in seconds, it is placed at.
using TimedRow = std::pair<double, Json>;

// The rows by time, keeping their order among equal times, as a JSON array.
inline Json in_time_order(std::vector<TimedRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const TimedRow& a, const TimedRow& b) { return a.first < b.first; });
  Json list = Json::array();
  for (TimedRow& row : rows) list.push_back(std::move(row.second));
  return list;
}

}  // namespace tovu::library
