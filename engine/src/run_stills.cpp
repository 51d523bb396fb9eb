// A run's stills: which frames are planned and written, and the written ones rendered beside
// their numbered names.
#include <algorithm>
#include <cmath>

#include "output.hpp"
#include "run_steps.hpp"

namespace tovu::standin {

// Stills: the loudest points of the best shortlisted moments, chosen ones first, at least
// 1.5 s apart; the first `stills_asked` are written.
std::vector<StillPlan> plan_stills(const std::vector<Moment>& moments,
                                   const std::vector<size_t>& by_rank, const Footage& footage,
                                   long long stills_asked) {
  std::vector<size_t> pool;
  for (size_t i : by_rank) {
    if (moments[i].chosen) pool.push_back(i);
  }
  for (size_t i : by_rank) {
    if (!moments[i].chosen && moments[i].shortlisted) pool.push_back(i);
  }
  if (pool.size() > static_cast<size_t>(3 * stills_asked))
    pool.resize(static_cast<size_t>(3 * stills_asked));
  std::vector<StillPlan> stills;
  std::vector<double> taken;
  for (size_t i : pool) {
    const Moment& m = moments[i];
    const Source& s = footage.members[m.window.member];
    int64_t frame = std::clamp(m.window.f.loudest_ms, m.window.start_ms,
                               std::max(m.window.start_ms, m.window.end_ms - 100));
    double reel_t = static_cast<double>(s.offset_ms + frame) / 1000;
    bool near = false;
    for (double t : taken) near = near || std::abs(t - reel_t) < 1.5;
    if (near) continue;
    taken.push_back(reel_t);
    StillPlan plan;
    plan.moment = i;
    plan.frame_ms = frame;
    plan.category = m.chosen ? "moment" : m.window.f.speech > 0.3 ? "people" : "scene";
    stills.push_back(std::move(plan));
  }
  for (size_t i = 0; i < stills.size() && i < static_cast<size_t>(stills_asked); ++i) {
    stills[i].written = true;
  }
  return stills;
}

// Renders the stills to be written, numbered in reel time order, beside their final names;
// gives their places in `stills`.
std::vector<size_t> render_written_stills(std::vector<StillPlan>& stills,
                                          const std::vector<Moment>& moments,
                                          const Footage& footage, RunPlace& place) {
  progress("stills");
  std::vector<size_t> written;
  for (size_t i = 0; i < stills.size(); ++i) {
    if (stills[i].written) written.push_back(i);
  }
  std::sort(written.begin(), written.end(), [&](size_t a, size_t b) {
    const auto& ma = moments[stills[a].moment].window;
    const auto& mb = moments[stills[b].moment].window;
    int64_t ta = footage.members[ma.member].offset_ms + stills[a].frame_ms;
    int64_t tb = footage.members[mb.member].offset_ms + stills[b].frame_ms;
    return ta < tb;
  });
  std::vector<StillShot> shots;
  size_t number = 0;
  for (size_t n = 0; n < written.size(); ++n) {
    StillPlan& plan = stills[written[n]];
    const Source& s = footage.members[moments[plan.moment].window.member];
    // Numbered in order; a number another job took meanwhile is passed over.
    for (number = std::max(number + 1, n + 1); !plan.file; ++number) {
      try {
        plan.file = std::make_unique<PartialFile>(
            place.stills_dir(), place.stem + "_still" + std::to_string(number) + ".jpg",
            NameUse::New);
      } catch (const NameTaken&) {
      }
    }
    --number;
    plan.final_path = plan.file->target();
    shots.push_back(
        StillShot{s.input, static_cast<double>(plan.frame_ms) / 1000, plan.file.get()});
  }
  // Each still stands alone: one that cannot be had is left out, the others are kept.
  const std::vector<bool> made = render_stills(shots);
  std::vector<size_t> kept;
  for (size_t n = 0; n < written.size(); ++n) {
    StillPlan& plan = stills[written[n]];
    if (made[n]) {
      kept.push_back(written[n]);
      continue;
    }
    log_line("stills: no frame at " + std::to_string(plan.frame_ms) + " ms");
    plan.written = false;
    plan.file.reset();
  }
  if (!written.empty() && kept.empty()) throw JobError{1, kStillsNotMade};
  progress_fraction("stills", 1.0);
  return kept;
}

}  // namespace tovu::standin
