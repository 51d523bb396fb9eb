/*
 * Cuts the member videos into half-overlapping windows, measures loudness, motion and speech in
 * them, and turns the measures into scores for ranking. make_windows fills the measures through
 * span_features but leaves the score at 0, so score_windows must run before by_score can rank
 * them. Without the hash scorer a score is relative to the list it was computed in. Windows hold
 * member time; the reel methods add the member's offset.
 */
#include "analysis.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "knobs.hpp"
#include "lib/digest.hpp"

namespace tovu::standin {

double round4(double value) {
  return std::round(value * 10000) / 10000;
}
double round2(double value) {
  return std::round(value * 100) / 100;
}

double Window::reel_start_s(const Footage& footage) const {
  return static_cast<double>(footage.members[member].offset_ms + start_ms) / 1000.0;
}
double Window::reel_end_s(const Footage& footage) const {
  return static_cast<double>(footage.members[member].offset_ms + end_ms) / 1000.0;
}

// Without samples in the span the defaults stand: loudness -90, the other measures 0, and the
// middle of the span as its loudest moment.
Features span_features(const Analysis& a, int64_t start_ms, int64_t end_ms) {
  Features f;
  f.loudest_ms = (start_ms + end_ms) / 2;
  if (!a.rms_db.empty()) {
    // nth_element reorders what it is given, so it works on a copy; the median is that of the
    // whole video, not of the span.
    std::vector<double> sorted = a.rms_db;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2),
                     sorted.end());
    double median = sorted[sorted.size() / 2];
    size_t first = static_cast<size_t>(std::max<int64_t>(0, start_ms / 100));
    size_t last =
        std::min(a.rms_db.size(), static_cast<size_t>(std::max<int64_t>(0, end_ms / 100)));
    // Starting below zero lets a silent first step win, and the strict comparison below keeps the
    // earliest of equal peaks.
    double sum = 0, loudest = -1;
    size_t count = 0, speech = 0;
    for (size_t i = first; i < last; ++i) {
      sum += a.rms_db[i];
      ++count;
      if (a.rms_db[i] >= median + 6) ++speech;
      double peak = i < a.peak.size() ? a.peak[i] : 0;
      if (peak > loudest) {
        loudest = peak;
        // The middle of the 100 ms step: step 12 gives 1250 ms.
        f.loudest_ms = static_cast<int64_t>(i) * 100 + 50;
      }
    }
    if (count) {
      f.loud_db = sum / static_cast<double>(count);
      f.speech = static_cast<double>(speech) / static_cast<double>(count);
    }
  }
  if (!a.global_motion.empty()) {
    double step_ms = a.motion_step_s * 1000;
    // Samples whose time lies in the span, both ends included: at 500 ms a sample, 1200 to 3200 ms
    // takes samples 3 to 6.
    size_t first = static_cast<size_t>(std::max(0.0, std::ceil(start_ms / step_ms)));
    size_t last = std::min(a.global_motion.size(),
                           static_cast<size_t>(std::max(0.0, std::floor(end_ms / step_ms)) + 1));
    double global = 0, residual = 0;
    size_t count = 0;
    // Sample 0 is left out, so a span holding only that one keeps motion at 0.
    for (size_t i = std::max<size_t>(first, 1); i < last; ++i) {
      global += a.global_motion[i];
      residual += i < a.residual_motion.size() ? a.residual_motion[i] : 0;
      ++count;
    }
    if (count) {
      f.motion = global / static_cast<double>(count);
      f.residual = residual / static_cast<double>(count);
    }
  }
  return f;
}

// 60 s of footage gives 5 s windows; up to 24 s gives 2 s, and from 96 s on 8 s.
double window_length_s(double total_s) {
  return std::clamp(total_s / 12.0, 2.0, 8.0);
}

std::vector<Window> make_windows(const Footage& footage, const std::vector<Analysis>& analyses,
                                 std::optional<double> from_s, std::optional<double> to_s) {
  std::vector<Window> windows;
  auto length_ms = static_cast<int64_t>(std::llround(window_length_s(footage.total_s) * 1000));
  int64_t step_ms = length_ms / 2;
  for (size_t m = 0; m < footage.members.size(); ++m) {
    const Source& source = footage.members[m];
    int64_t duration = source.duration_ms;
    int64_t first = 0, limit = duration;
    // The fence is in reel seconds, so the member's offset comes off; a fence that misses this
    // member leaves limit at or below first.
    if (from_s) first = std::max<int64_t>(0, std::llround(*from_s * 1000) - source.offset_ms);
    if (to_s) limit = std::min<int64_t>(duration, std::llround(*to_s * 1000) - source.offset_ms);
    if (limit - first < std::min(length_ms, duration)) {
      // A fence or a video shorter than one window: one window over what there is.
      if (limit - first >= 500) {
        windows.push_back(Window{m, first, limit, span_features(analyses[m], first, limit)});
      }
      continue;
    }
    // A 20 s stretch with 5 s windows starts them at 0, 2.5 and so on to 15 s; a window that would
    // pass the limit is dropped.
    for (int64_t start = first; start + length_ms <= limit; start += step_ms) {
      windows.push_back(Window{m, start, start + length_ms,
                               span_features(analyses[m], start, start + length_ms)});
    }
  }
  return windows;
}

Weights weights_for(const std::string& prefer, const std::string& focus) {
  Weights w;
  if (prefer == "action" || focus == "action") {
    w = {0.3, 0.7, 0.0};
  } else if (prefer == "speech" || focus == "stories" || focus == "advice" || focus == "opinions") {
    w = {0.3, 0.0, 0.7};
  }
  // These two lines come last so that the focus replaces what prefer chose: "action" with "quiet"
  // ends up calm.
  if (focus == "funny" || focus == "reactions") w = {0.6, 0.2, 0.2};
  if (focus == "quiet") w = {0.2, 0.6, 0.2, true};
  return w;
}

double hash_unit(const std::string& text) {
  Blake2b16 hash;
  hash.update(text);
  // Sixteen hex digits are 64 bits, the most stoull can hold here; "8000000000000000" becomes 0.5.
  std::string hex = hash.hex_digest().substr(0, 16);
  return static_cast<double>(std::stoull(hex, nullptr, 16)) / 18446744073709551616.0;
}

double hash_score(const std::string& file_hash, int64_t start_ms) {
  return hash_unit(file_hash + std::to_string(start_ms));
}

void score_windows(std::vector<Window>& windows, const Footage& footage, const Weights& w) {
  if (windows.empty()) return;
  if (knobs().hash_scorer) {
    for (auto& win : windows) {
      win.score = round4(hash_score(footage.members[win.member].hash, win.start_ms));
    }
    return;
  }
  auto normaliser = [&](auto get) {
    double lo = get(windows[0]), hi = lo;
    for (const auto& win : windows) lo = std::min(lo, get(win)), hi = std::max(hi, get(win));
    // A measure that is the same everywhere gives 0.5, which avoids dividing by zero; otherwise,
    // from -40 to -20 dB, -25 becomes 0.75. The bounds are captured by value because they are
    // locals of the outer lambda.
    return [=](const Window& win) { return hi - lo < 1e-9 ? 0.5 : (get(win) - lo) / (hi - lo); };
  };
  auto loud = normaliser([](const Window& x) { return x.f.loud_db; });
  auto motion = normaliser([](const Window& x) { return x.f.motion; });
  auto speech = normaliser([](const Window& x) { return x.f.speech; });
  for (auto& win : windows) {
    double m = motion(win);
    // Flipped after normalising, so the stillest window gets 1.
    if (w.calm) m = 1 - m;
    win.score = round4(w.loud * loud(win) + w.motion * m + w.speech * speech(win));
  }
}

std::vector<size_t> by_score(const std::vector<Window>& windows) {
  std::vector<size_t> order(windows.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return windows[a].score > windows[b].score; });
  return order;
}

}  // namespace tovu::standin
