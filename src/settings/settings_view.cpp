#include "settings/settings_view.hpp"

#include "lib/text.hpp"
#include "folders/work_dir.hpp"
#include "settings/keys.hpp"
#include "settings/output_dir.hpp"
#include "settings/settings_file.hpp"

namespace tovu {

std::string make_key_hint(std::string_view secret) {
  return "\u00B7\u00B7\u00B7" + last_chars(secret, 4);
}

bool is_creator_or_highlights(std::string_view text) {
  return text == "creator" || text == "highlights";
}

bool is_cut_or_fade(std::string_view text) {
  return words().joins.has(text);
}

SettingsView load_settings_view(CredentialStore& store) {
  Settings settings = load_settings();
  SettingsView view;

  // The engine's credentials are the pass, else the own key (resolve_engine_ai_credentials);
  // both are needed here anyway, so each is read once.
  auto own = resolve_anthropic_key(store);
  auto stock_key = read_stock_key(store);
  auto pass = read_ai_pass(store);
  view.has_key = pass || own;
  view.ai_via = pass ? "pass" : own ? "key" : "";
  if (pass) view.pass_hint = make_key_hint(*pass);
  if (own) {
    view.key_source = own->source;
    if (char_count(own->key) >= 9) view.key_hint = make_key_hint(own->key);
  }
  if (stock_key) view.stock_key_hint = make_key_hint(*stock_key);
  view.has_stock_key = pass || stock_key;

  view.use_api = settings.use_api;
  view.claude_rank = settings.claude_rank;
  view.show_recents = settings.show_recents;
  view.hwaccel = settings.hwaccel;
  view.make_ahead = settings.make_ahead;
  view.tighten_clips = settings.tighten_clips;
  view.seen_version = settings.seen_version;
  view.default_output = settings.default_output;
  view.default_length = settings.default_length;
  view.default_stills = settings.default_stills;
  view.default_preset = settings.default_preset;
  view.default_pace = settings.default_pace;
  view.default_joins = is_cut_or_fade(settings.default_joins) ? settings.default_joins : "cut";
  view.default_moments = settings.default_moments;
  view.default_mode =
      is_creator_or_highlights(settings.default_mode) ? settings.default_mode : "highlights";
  view.output_dir = display_path(resolve_output_dir());
  view.work_dir = display_path(resolve_work_dir());
  view.onboarded = settings.onboarded;
  view.transcribe = settings.transcribe;
  view.advanced = settings.advanced;
  view.clip_style = settings.clip_style;
  view.brand_kits = settings.brand_kits;
  view.brand_kit_name = settings.brand_kit_name;
  view.project_kits = settings.project_kits;
  view.project_styles = settings.project_styles;
  return view;
}

Json serialize_settings_view(const SettingsView& v) {
  Json out = Json::object();
  out["has_key"] = v.has_key;
  out["ai_via"] = v.ai_via;
  out["pass_hint"] = v.pass_hint;
  out["key_source"] = v.key_source;
  out["key_hint"] = v.key_hint;
  out["has_stock_key"] = v.has_stock_key;
  out["stock_key_hint"] = v.stock_key_hint;
  out["use_api"] = v.use_api;
  out["claude_rank"] = v.claude_rank;
  out["show_recents"] = v.show_recents;
  out["hwaccel"] = v.hwaccel;
  out["make_ahead"] = v.make_ahead;
  out["tighten_clips"] = v.tighten_clips;
  out["seen_version"] = v.seen_version;
  out["default_output"] = v.default_output;
  out["default_length"] = v.default_length;
  out["default_stills"] = v.default_stills;
  out["default_preset"] = v.default_preset;
  out["default_pace"] = v.default_pace;
  out["default_joins"] = v.default_joins;
  out["default_moments"] = v.default_moments;
  out["default_mode"] = v.default_mode;
  out["output_dir"] = v.output_dir;
  out["work_dir"] = v.work_dir;
  out["onboarded"] = v.onboarded;
  out["transcribe"] = v.transcribe;
  out["advanced"] = to_json(v.advanced);
  out["clip_style"] = to_json(v.clip_style);
  out["brand_kits"] = to_json(v.brand_kits);
  out["brand_kit_name"] = v.brand_kit_name;
  out["project_kits"] = to_json(v.project_kits);
  out["project_styles"] = to_json(v.project_styles);
  return out;
}

}  // namespace tovu
