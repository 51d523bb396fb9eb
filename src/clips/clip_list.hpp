#pragma once
// The clip list commands: the clips of one video, and adding or removing a clip the user
// marked by hand.
#include <optional>
#include <string>
#include <vector>

#include "clips/clips_file.hpp"
#include "command/app.hpp"
#include "lib/json.hpp"

namespace tovu {

inline constexpr const char* kNoRoomForClip = "There isn't room for a clip there.";
inline constexpr const char* kWhereIsThatMoment = "Tovu couldn't tell where that moment is.";
inline constexpr const char* kClipNotInList = "That clip isn't in the list any more.";
inline constexpr const char* kOnlyMarkedClips =
    "Only a clip you marked can be removed. Leave this one unkept instead.";

// The numbers of a clips file's `joins`, in file order; other elements are passed over.
std::vector<double> collect_join_times(const Json& joins);
// The document's duration_s when it is a number.
std::optional<double> document_duration(const Json& document);

// The stretch of the video between the joins around `t` (taken as 0 when negative), held
// inside [0, duration].
struct JoinSegment {
  double lower = 0;
  double upper = 0;
};
JoinSegment join_segment(double t, const std::vector<double>& joins,
                         std::optional<double> duration);

// The clips view of the video's clips file, or null when it has none. Grants each saved clip.
std::optional<ClipsView> clips_of(App& app, const std::string& file_hash);
// Appends a 3-second clip marked by the user at these bounds; answers the clips view.
ClipsView add_clip(const std::string& file_hash, double start_s, double end_s);
// Takes out the user's clip at these bounds; answers the clips view.
ClipsView remove_clip(const std::string& file_hash, double start_s, double end_s);

}  // namespace tovu
