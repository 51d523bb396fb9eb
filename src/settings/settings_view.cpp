/*
 * Builds the interface's picture of the settings from a lenient load and the credential store.
 * Secrets are reduced to flags and short hints here, and most settings are copied as loaded. Modes
 * and joins outside the known values are replaced in the view only, so the stored record keeps
 * them.
 */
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
  // The pass wins when both exist, yet the own key's source and hint are still filled in below.
  view.ai_via = pass ? "pass" : own ? "key" : "";
  if (pass) view.pass_hint = make_key_hint(*pass);
  if (own) {
    view.key_source = own->source;
    // A hint shows four characters, so a key needs at least nine for five to stay hidden. A
    // shorter key still reports its source, with an empty hint.
    if (char_count(own->key) >= 9) view.key_hint = make_key_hint(own->key);
  }
  if (stock_key) view.stock_key_hint = make_key_hint(*stock_key);
  // A pass counts as a stock key too, so this can be true while stock_key_hint is empty.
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
  // Resolved afresh rather than copied from the loaded record, so the page gets the folder in
  // effect.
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

}  // namespace tovu
