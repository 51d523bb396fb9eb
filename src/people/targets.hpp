#pragma once
// Targets: the people and dogs the user picked in a project, rows of tovu.db's targets. A
// pick is its box in a member's people database; the row is never deleted, only switched
// off and on.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/sqlite.hpp"
#include "people/people_db.hpp"

namespace tovu {

inline constexpr const char* kFrameUnreadable =
    "That frame could not be read. Pause again and pick them.";
inline constexpr const char* kStillGettingReady =
    "Tovu is still getting this video ready. Try picking them again in a moment.";
inline constexpr const char* kBringUpToDate =
    "Make a highlight once to bring Tovu up to date, then try again.";
inline constexpr const char* kBoxGone =
    "That box is no longer there. Pause on the frame again and pick them.";
inline constexpr const char* kCameraCarrier =
    "Tovu leaves out whoever is carrying the camera \u2014 they are in every frame, so featuring "
    "them would change nothing.";
inline constexpr const char* kPeopleAndAnimalsOnly = "Tovu can only feature people and animals.";
inline constexpr const char* kNoRecordOfPick = "Tovu has no record of that pick.";

// The classes people commands show and accept.
inline bool is_shown_class(const std::string& cls) {
  return cls == "person" || cls == "dog";
}

struct TargetRow {
  int64_t id = 0;
  std::string member_hash;
  int64_t t_ms = 0;  // member time
  Box box;
  std::string cls;
  std::optional<int64_t> box_id;
};
// The project's current picks in id order. Throws sql::Error, also for a row of other types.
std::vector<TargetRow> current_targets(const sql::Database& db, const std::string& file_hash);

// The tracklet a pick belongs to: through its box id at its time, else the best box of its
// class at its time that overlaps the pick by at least half (intersection over union).
std::optional<int64_t> find_target_tracklet(const sql::Database& people,
                                            std::optional<int64_t> box_id, int64_t t_ms,
                                            const Box& box, const std::string& cls);

// The target id of the box picked at reel second t_s; throws CommandError.
int64_t add_target(const std::string& file_hash, double t_s, int64_t box_id);
// remove_target (false) and restore_target (true); throws CommandError.
void set_target_current(int64_t id, bool current);

}  // namespace tovu
