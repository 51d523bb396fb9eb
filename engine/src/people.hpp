#pragma once
// People: the per-video people databases (cache/people/<hash>.sqlite), the scenario of who is
// on screen when (scripted by TOVU_STANDIN_PEOPLE, else derived from the file hash), and the
// presence of chosen targets that weights a highlight.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lib/json.hpp"
#include "lib/sqlite.hpp"
#include "media.hpp"

namespace tovu::standin {

using Box = std::array<double, 4>;  // x0, y0, x1, y1 as fractions of the picture

struct Subject {
  std::string cls = "person";
  bool self = false;
  int64_t start_ms = 0, end_ms = 0;
  Box from{}, to{};
  std::optional<int> same_as;  // index of another subject who is the same one
  // The box at a time inside the visible span (moving linearly from `from` to `to`).
  Box at(int64_t t_ms) const;
};

// The subjects of a video: the scripted ones, else one to three people, maybe a dog, a cat
// and the camera carrier, all derived from the file hash.
std::vector<Subject> people_scenario(const std::string& file_hash, int64_t duration_ms);

fs::path people_db_path(const std::string& file_hash);

// Scans one video into its people database from from_ms on (earlier frames are kept);
// on_fraction follows the frames.
void detect_people_in(const Source& source, int64_t from_ms,
                      const std::function<void(double)>& on_fraction);
// True when the video has a finished people database of the current version.
bool people_db_done(const std::string& file_hash);

struct TargetPick {
  int64_t id = 0;
  std::string cls;
  std::string member_hash;
  int64_t t_ms = 0;
  Box box{};
  std::optional<int64_t> box_id;
};

std::vector<TargetPick> load_targets(const sql::Database& db, const std::vector<long long>& ids);
// The tracklet of a pick: through its box id, else the best box of its class at its time
// with an intersection over union of at least 0.5.
std::optional<int64_t> find_target_tracklet(const sql::Database& people, const TargetPick& pick);

// For each member: the frame times at which a chosen target (or one of its confirmed
// matches) is on screen at least 0.095 of the picture high.
std::map<std::string, std::set<int64_t>> target_frames(const sql::Database& db,
                                                       const std::vector<TargetPick>& picks);

}  // namespace tovu::standin
