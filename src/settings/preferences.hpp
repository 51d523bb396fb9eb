#pragma once
// The plain preferences of the settings: switches, new-project defaults, the version whose
// notes were seen, and the output folder.
#include <cstdint>
#include <optional>
#include <string>

#include "settings/settings_view.hpp"

namespace tovu {

struct App;

// Each preference the interface may change; unset leaves the setting as it is.
// The arguments of set_preferences: each key that is given changes its setting.
struct PreferenceArgs {
  std::optional<bool> use_api;
  std::optional<bool> claude_rank;
  std::optional<bool> show_recents;
  std::optional<bool> hwaccel;
  std::optional<bool> make_ahead;
  std::optional<bool> tighten_clips;
  std::optional<std::string> seen_version;  // stored trimmed
  std::optional<std::string> output_dir;    // trimmed; must pass is_own_folder unless empty
  std::optional<std::string> default_output;
  std::optional<std::string> default_length;
  std::optional<uint32_t> default_stills;
  std::optional<std::string> default_preset;
  std::optional<std::string> default_pace;
  std::optional<std::string> default_joins;  // only "cut" or "fade" are kept
  std::optional<std::string> default_moments;
  std::optional<std::string> default_mode;  // only "creator" or "highlights" are kept
  std::optional<bool> onboarded;
  std::optional<bool> transcribe;
  static void fields(auto& self, auto&& field) {
    field("useApi", self.use_api);
    field("claudeRank", self.claude_rank);
    field("showRecents", self.show_recents);
    field("hwaccel", self.hwaccel);
    field("makeAhead", self.make_ahead);
    field("tightenClips", self.tighten_clips);
    field("seenVersion", self.seen_version);
    field("outputDir", self.output_dir);
    field("defaultOutput", self.default_output);
    field("defaultLength", self.default_length);
    field("defaultStills", self.default_stills);
    field("defaultPreset", self.default_preset);
    field("defaultPace", self.default_pace);
    field("defaultJoins", self.default_joins);
    field("defaultMoments", self.default_moments);
    field("defaultMode", self.default_mode);
    field("onboarded", self.onboarded);
    field("transcribe", self.transcribe);
  }
};

inline constexpr const char* kNotOwnFolder =
    "Pick a folder of its own for Tovu's videos, not a whole drive or your home folder.";

// Applies the given preferences to settings.json, grants a newly chosen output folder to the
// file protocol, and answers the fresh view. Throws CommandError with the user's sentence.
SettingsView apply_preferences(App& app, const PreferenceArgs& args);

}  // namespace tovu
