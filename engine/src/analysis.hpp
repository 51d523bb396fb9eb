#pragma once
// Moments: fixed-length windows over each video, their measures, and deterministic scores
// from loudness, frame change and speech (or from the file hash with the hash scorer).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media.hpp"

namespace tovu::standin {

struct Features {
  double loud_db = -90;    // mean loudness
  double motion = 0;       // mean global frame change
  double residual = 0;     // mean frame change after brightness
  double speech = 0;       // share of 100 ms steps at least 6 dB above the video's median
  int64_t loudest_ms = 0;  // the loudest 100 ms step, member time
};

Features span_features(const Analysis& analysis, int64_t start_ms, int64_t end_ms);

struct Window {
  size_t member = 0;                 // index into Footage::members
  int64_t start_ms = 0, end_ms = 0;  // member time
  Features f;
  double score = 0;
  double reel_start_s(const Footage& footage) const;
  double reel_end_s(const Footage& footage) const;
};

// L = clamp(total / 12, 2 s, 8 s).
double window_length_s(double total_s);
// Windows of length L every L/2 inside each member, kept when they lie inside the fence
// (reel seconds; none = no fence).
std::vector<Window> make_windows(const Footage& footage, const std::vector<Analysis>& analyses,
                                 std::optional<double> from_s, std::optional<double> to_s);

struct Weights {
  double loud = 1.0 / 3, motion = 1.0 / 3, speech = 1.0 / 3;
  bool calm = false;  // quiet moments: 1 - motion counts
};
// By preset (action, speech, balanced, auto) and focus (funny and reactions lean on loudness,
// quiet wants stillness, action and the talking focuses follow their presets).
Weights weights_for(const std::string& prefer, const std::string& focus);

// Scores every window: measures min-max normalised over the windows, weighted, 4 decimals.
void score_windows(std::vector<Window>& windows, const Footage& footage, const Weights& weights);

// BLAKE2b(file_hash || start_ms) / 2^64: a stable number in [0, 1).
double hash_unit(const std::string& text);
double hash_score(const std::string& file_hash, int64_t start_ms);

double round4(double value);
double round2(double value);

// Windows by score, best first; equal scores keep time order.
std::vector<size_t> by_score(const std::vector<Window>& windows);

}  // namespace tovu::standin
