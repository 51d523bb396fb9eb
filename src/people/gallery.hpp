#pragma once
// What the people scan found in a project, read-only: how far the scan has got, the gallery
// of people and dogs to pick from, and the boxes at the sampled frame nearest a time.
#include <cstdint>
#include <string>

#include "lib/json.hpp"
#include "people/people_members.hpp"

namespace tovu {

inline constexpr const char* kTimeUnreadable = "That time could not be read.";

struct ScanState {
  std::string state = "none";  // none, detecting, tracking, embedding, done
  double scanned = 0;          // 0 to 1
  Json to_json() const { return Json{{"state", state}, {"scanned", scanned}}; }
};

ScanState read_scan_state(const PeopleMembers& members);

// The commands' replies; each throws CommandError.
Json people_scan(const std::string& file_hash);
Json people_gallery(const std::string& file_hash, uint32_t limit);
Json people_at(const std::string& file_hash, double t_s);

}  // namespace tovu
