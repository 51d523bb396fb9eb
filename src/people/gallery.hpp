#pragma once
// What the people scan found in a project, read-only: how far the scan has got, the gallery
// of people and dogs to pick from, and the boxes at the sampled frame nearest a time.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/json_fields.hpp"
#include "people/people_db.hpp"
#include "people/people_members.hpp"

namespace tovu {

inline constexpr const char* kTimeUnreadable = "That time could not be read.";

struct ScanState {
  std::string state = "none";  // none, detecting, tracking, embedding, done
  double scanned = 0;          // 0 to 1
  static void fields(auto& self, auto&& field) {
    field("state", self.state);
    field("scanned", self.scanned);
  }
};

// One person or dog to pick from, at the frame its picture was taken.
struct GalleryTile {
  int64_t tracklet = 0;
  std::string member_hash;
  std::string cls;
  int64_t box_id = 0;
  double t_s = 0;  // project time
  double seconds = 0;
  double height_px = 0;
  std::optional<std::string> thumb;  // a data URL
  std::optional<int64_t> picked;     // the target made of it
  static void fields(auto& self, auto&& field) {
    field("tracklet", self.tracklet);
    field("member_hash", self.member_hash);
    field("class", self.cls);
    field("box_id", self.box_id);
    field("t_s", self.t_s);
    field("seconds", self.seconds);
    field("height_px", self.height_px);
    field("thumb", self.thumb);
    field("picked", self.picked);
  }
};

struct FrameBox {
  int64_t id = 0;
  std::string cls;
  Box box;
  double score = 0;
  static void fields(auto& self, auto&& field) {
    field("id", self.id);
    field("class", self.cls);
    field("box", self.box);
    field("score", self.score);
  }
};

// The boxes at the sampled frame nearest a time; no time when no frame is near enough.
struct PeopleAt {
  std::optional<double> t_s;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<FrameBox> boxes;
  ScanState scan;
  static void fields(auto& self, auto&& field) {
    field("t_s", self.t_s);
    field("width", self.width);
    field("height", self.height);
    field("boxes", self.boxes);
    field("scan", self.scan);
  }
};

ScanState read_scan_state(const PeopleMembers& members);

// The commands' replies; each throws CommandError.
ScanState people_scan(const std::string& file_hash);
std::vector<GalleryTile> people_gallery(const std::string& file_hash, uint32_t limit);
PeopleAt people_at(const std::string& file_hash, double t_s);

}  // namespace tovu
