#pragma once
// Suggestions the engine answers directly, outside the one-job rule: opening lines and
// b-roll ideas stored in a clip, and stock pictures for b-roll shots.
#include <string>
#include <vector>

#include "clips/clip_list.hpp"
#include "command/command.hpp"

namespace tovu {

inline constexpr const char* kNothingToWriteFrom =
    "Nothing to write a line from \u2014 no video was given.";
inline constexpr const char* kNothingToSuggestFrom =
    "Nothing to suggest shots from \u2014 no video was given.";
inline constexpr const char* kNoLine = "Tovu couldn't write a line for this clip. Try again.";
inline constexpr const char* kNoIdeas = "Tovu couldn't get ideas for this clip. Try again.";
inline constexpr const char* kNoPictures = "Tovu couldn't get pictures of the shots.";
inline constexpr const char* kEngineMissing =
    "Part of Tovu is missing. Reinstalling Tovu fixes it.";

struct ClipSuggestArgs {
  std::string file_hash;
  std::vector<std::string> paths;
  double start_s = 0;
  double end_s = 0;
  static void fields(auto& self, auto&& field) {
    field("fileHash", self.file_hash);
    field("paths", self.paths);
    field("startS", self.start_s);
    field("endS", self.end_s);
  }
};

// One shot of broll_looks.
struct BrollAsk {
  std::string what;
  double seconds = 0;
  bool use = false;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("what", self.what);
    field("seconds", self.seconds);
    field("use", self.use);
  }
};

// What broll_looks answers: the engine's reply as it came, which holds one look per shot asked,
// by position (each passed on unread), and whatever else the engine wrote beside them.
struct BrollLooks {
  std::vector<Json> looks;
  Json rest = Json::object();
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("looks", self.looks);
    field("rest", self.rest, other_keys);
  }
};

struct BrollLooksArgs {
  std::string file_hash;
  std::vector<BrollAsk> shots;
  std::string shape;
  static void fields(auto& self, auto&& field) {
    field("fileHash", self.file_hash);
    field("shots", self.shots);
    field("shape", self.shape);
  }
};

// The engine's lines tidied and stored as the clip's other titles (and its title when it has
// none); answers the clips view.
ClipsView store_clip_hooks(const std::string& file_hash, double start_s, double end_s,
                           const std::vector<std::string>& lines);
// At most three ideas read from the engine's shots, rounded and cut to size.
Json parse_broll_ideas(const Json& shots);
// The ideas stored as the clip's b-roll; answers the clips view.
ClipsView store_clip_broll(const std::string& file_hash, double start_s, double end_s,
                           const Json& shots);
// The `broll-looks` command line.
std::vector<std::string> build_broll_looks_args(const BrollLooksArgs& args);

ClipsView suggest_hooks(CallContext& call, const ClipSuggestArgs& args);
ClipsView suggest_broll(CallContext& call, const ClipSuggestArgs& args);
BrollLooks broll_looks(CallContext& call, const BrollLooksArgs& args);

}  // namespace tovu
