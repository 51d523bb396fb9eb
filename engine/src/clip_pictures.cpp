// Where a clip's picture is taken: the member at the clip's hook, and where the person in it
// stands, for the picture and the clip's framing.
#include <algorithm>
#include <cmath>

#include "clip_steps.hpp"
#include "people.hpp"

namespace tovu::standin {

// The horizontal centre of the largest person at a time, else the middle.
double person_cx(const Source& s, int64_t t_ms) {
  double best_area = 0, cx = 0.5;
  for (const auto& subject : people_scenario(s.hash, s.duration_ms)) {
    if (subject.self || subject.cls != "person" || t_ms < subject.start_ms || t_ms > subject.end_ms)
      continue;
    Box b = subject.at(t_ms);
    double area = (b[2] - b[0]) * (b[3] - b[1]);
    if (area > best_area) best_area = area, cx = (b[0] + b[2]) / 2;
  }
  return round4(cx);
}

// The member that holds a reel time, with the member-local milliseconds.
std::pair<const Source*, int64_t> member_at(const Footage& footage, double reel_s) {
  auto t = static_cast<int64_t>(std::llround(std::max(0.0, reel_s) * 1000));
  const Source* chosen = &footage.members.front();
  for (const auto& m : footage.members) {
    if (m.offset_ms <= t) chosen = &m;
  }
  return {chosen, std::clamp<int64_t>(t - chosen->offset_ms, 0, chosen->duration_ms)};
}

}  // namespace tovu::standin
