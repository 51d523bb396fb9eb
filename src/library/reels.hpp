#pragma once
// A reel as the engine stored it (tables reels and reel_members): its name, its length and its
// members with their place on the reel's time line.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/json_fields.hpp"
#include "media/media_view.hpp"

namespace tovu::library {

// One video of a reel, placed on the reel's time line.
struct ReelClip {
  int64_t position = 0;
  std::string file_hash;
  std::string source_file;
  std::string name;
  bool present = false;  // the source file is still there
  double offset_s = 0;
  double duration_s = 0;
  std::optional<StripGeometry> strip;
  std::optional<std::string> strip_path;
  static void fields(auto& self, auto&& field) {
    field("position", self.position);
    field("file_hash", self.file_hash);
    field("source_file", self.source_file);
    field("name", self.name);
    field("present", self.present);
    field("offset_s", self.offset_s);
    field("duration_s", self.duration_s);
    field("strip", self.strip);
    field("strip_path", self.strip_path);
  }
};

struct ReelView {
  std::string file_hash;
  std::string name;
  std::optional<double> duration_s;
  std::vector<ReelClip> clips;
  static void fields(auto& self, auto&& field) {
    field("file_hash", self.file_hash);
    field("name", self.name);
    field("duration_s", self.duration_s);
    field("clips", self.clips);
  }
};

// The reel view of a reel identity, or none when there is no such reel (or no database, or
// one without reels). Failures are CommandError in the database's words.
// The database is let go of before the members' files are looked at; `while_looking`, given only
// by tests, runs then.
std::optional<ReelView> reel_view(const std::string& file_hash,
                                  const std::function<void()>& while_looking = {});

}  // namespace tovu::library
