#pragma once
// What the interface sees of the settings and the stored secrets. Secrets never leave the
// native side: the view carries only yes-or-no facts and hints of their last four characters.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json.hpp"
#include "command/credential_store.hpp"
#include "settings/records.hpp"

namespace tovu {

struct SettingsView {
  bool has_key = false;
  std::string ai_via;  // "pass", "key" or empty
  std::string pass_hint;
  std::string key_source;  // "settings", "environment", ".env" or empty
  std::string key_hint;
  bool has_stock_key = false;
  std::string stock_key_hint;
  bool use_api = true;
  bool claude_rank = false;
  bool show_recents = true;
  bool hwaccel = true;
  bool make_ahead = true;
  bool tighten_clips = false;
  std::string seen_version;
  std::string default_output;
  std::string default_length;
  uint32_t default_stills = 0;
  std::string default_preset;
  std::string default_pace;
  std::string default_joins;
  std::string default_moments;
  std::string default_mode;
  std::string output_dir;  // the effective output folder, not the stored setting
  std::string work_dir;
  bool onboarded = false;
  bool transcribe = false;
  Advanced advanced;
  ClipStyle clip_style;
  std::vector<BrandKit> brand_kits;
  std::string brand_kit_name;
  std::map<std::string, std::string> project_kits;
  std::map<std::string, ProjectStyle> project_styles;
  // The view as the commands answer it: its snake_case keys in this order.
  static void fields(auto& self, auto&& field) {
    field("has_key", self.has_key);
    field("ai_via", self.ai_via);
    field("pass_hint", self.pass_hint);
    field("key_source", self.key_source);
    field("key_hint", self.key_hint);
    field("has_stock_key", self.has_stock_key);
    field("stock_key_hint", self.stock_key_hint);
    field("use_api", self.use_api);
    field("claude_rank", self.claude_rank);
    field("show_recents", self.show_recents);
    field("hwaccel", self.hwaccel);
    field("make_ahead", self.make_ahead);
    field("tighten_clips", self.tighten_clips);
    field("seen_version", self.seen_version);
    field("default_output", self.default_output);
    field("default_length", self.default_length);
    field("default_stills", self.default_stills);
    field("default_preset", self.default_preset);
    field("default_pace", self.default_pace);
    field("default_joins", self.default_joins);
    field("default_moments", self.default_moments);
    field("default_mode", self.default_mode);
    field("output_dir", self.output_dir);
    field("work_dir", self.work_dir);
    field("onboarded", self.onboarded);
    field("transcribe", self.transcribe);
    field("advanced", self.advanced);
    field("clip_style", self.clip_style);
    field("brand_kits", self.brand_kits);
    field("brand_kit_name", self.brand_kit_name);
    field("project_kits", self.project_kits);
    field("project_styles", self.project_styles);
  }
};

// Builds the view afresh from settings.json (read leniently) and the credential store. Never
// fails. Resolving the own key may move a key left in settings.json into the store.
SettingsView load_settings_view(CredentialStore& store);

// Three middle dots and the last four characters (Unicode scalar values) of the secret.
std::string make_key_hint(std::string_view secret);
// Exactly "creator" or "highlights".
bool is_creator_or_highlights(std::string_view text);
// Exactly "cut" or "fade".
bool is_cut_or_fade(std::string_view text);

}  // namespace tovu
