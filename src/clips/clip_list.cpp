/*
 * Reads one video's clip list for display, and lets the user mark a clip by hand or take such a
 * clip out again. Both edits hand a callback to edit_clip_list, which loads the document, runs the
 * callback and writes the result, so a CommandError thrown inside the callback leaves the stored
 * file as it was. Adding fits the asked bounds between the joins around the start; removing
 * accepts only a clip whose `mine` flag is true, the flag that adding sets.
 */
#include "clips/clip_list.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include "clips/clips_file.hpp"
#include "command/command.hpp"
#include "command/grants.hpp"
#include "lib/files.hpp"
#include "lib/timestamp.hpp"

namespace tovu {

namespace {

constexpr double kMarkedLength = 3;
// A little under kMarkedLength, so a clip that floating-point subtraction leaves just short of 3
// seconds is still accepted.
constexpr double kShortestMarked = 2.99;

}  // namespace

std::vector<double> collect_join_times(const Json& joins) {
  std::vector<double> times;
  if (!joins.is_array()) return times;
  for (const auto& j : joins) {
    if (j.is_number()) times.push_back(j.get<double>());
  }
  return times;
}

std::optional<double> document_duration(const Json& document) {
  if (!document.is_object()) return std::nullopt;
  auto it = document.find("duration_s");
  if (it == document.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// A join exactly at `t` opens the stretch rather than closing it: with joins at 10 and 25 and t =
// 10 the answer is 10 to 25. The order of the joins doesn't matter, and with no later join and no
// duration the upper end stays infinite.
JoinSegment join_segment(double t, const std::vector<double>& joins,
                         std::optional<double> duration) {
  t = std::max(t, 0.0);
  JoinSegment segment{0, std::numeric_limits<double>::infinity()};
  for (double j : joins) {
    if (j <= t) segment.lower = std::max(segment.lower, j);
    if (j > t) segment.upper = std::min(segment.upper, j);
  }
  if (duration) segment.upper = std::min(segment.upper, *duration);
  return segment;
}

std::optional<ClipsView> clips_of(App& app, const std::string& file_hash) {
  auto path = clip_list_path(file_hash);
  std::error_code error;
  auto text = read_file_text(path, error);
  if (!text) {
    if (error == std::errc::no_such_file_or_directory) return std::nullopt;
    throw CommandError("Tovu couldn't open its list of clips. (" + error.message() + ")");
  }
  ClipsFile file = read_clips_file(*text);
  for (const auto& clip : file.clips) {
    if (clip.saved && app.grants) grant_file_access(*app.grants, clip.saved->path);
  }
  return clips_view(file);
}

ClipsView add_clip(const std::string& file_hash, double start_s, double end_s) {
  return edit_clip_list(file_hash, [&](Json& document) {
    std::string now = now_utc_text();
    std::optional<double> duration = document_duration(document);
    std::vector<double> joins = document.is_object()
                                    ? collect_join_times(document.value("joins", Json()))
                                    : std::vector<double>{};
    if (!std::isfinite(start_s) || !std::isfinite(end_s)) throw CommandError(kWhereIsThatMoment);
    JoinSegment segment = join_segment(start_s, joins, duration);
    // Reached when the start lies after a join that is itself past the duration, such as a join at
    // 50 with a duration of 40.
    if (segment.lower > segment.upper) throw CommandError(kNoRoomForClip);
    double start = std::min(segment.upper, std::max(segment.lower, start_s));
    double end = std::min(segment.upper, std::max(segment.lower, end_s));
    // Bounds already 3 seconds or more apart keep their length. Closer ones grow forwards first,
    // then backwards if the stretch ends too soon: 10 to 10 becomes 10 to 13, but 9 to 12 when the
    // stretch ends at 12.
    if (end - start < kMarkedLength) {
      end = std::min(start + kMarkedLength, segment.upper);
      start = std::max(end - kMarkedLength, segment.lower);
    }
    if (end - start < kShortestMarked) throw CommandError(kNoRoomForClip);
    if (!document.is_object() || !document.contains("clips") || !document["clips"].is_array()) {
      throw CommandError(kClipListUnreadable);
    }
    document["clips"].push_back({{"start_s", round2(start)},
                                 {"end_s", round2(end)},
                                 {"type", nullptr},
                                 {"title", nullptr},
                                 {"reason", "Marked by you"},
                                 {"said", ""},
                                 {"kept", true},
                                 {"mine", true},
                                 {"edited_at", now}});
  });
}

ClipsView remove_clip(const std::string& file_hash, double start_s, double end_s) {
  return edit_clip_list(file_hash, [&](Json& document) {
    if (!document.is_object() || !document.contains("clips") || !document["clips"].is_array()) {
      throw CommandError(kClipListUnreadable);
    }
    Json* clip = find_clip(document, start_s, end_s);
    if (!clip) throw CommandError(kClipNotInList);
    auto mine = clip->find("mine");
    if (mine == clip->end() || !mine->is_boolean() || !mine->get<bool>()) {
      throw CommandError(kOnlyMarkedClips);
    }
    Json& clips = document["clips"];
    // find_clip returned a pointer into this same array, so comparing addresses gives the index
    // that erase needs. The pointer no longer names the clip after the erase, hence the break.
    for (size_t i = 0; i < clips.size(); ++i) {
      if (&clips[i] == clip) {
        clips.erase(i);
        break;
      }
    }
  });
}

}  // namespace tovu
