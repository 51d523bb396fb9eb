#include "settings/settings_migrations.hpp"

#include <iterator>

#include "command/command.hpp"
#include "lib/files.hpp"
#include "settings/keys.hpp"
#include "settings/settings_file.hpp"

namespace tovu {

namespace {

bool rewrite_old_values(Settings& settings, CredentialStore&) {
  migrate_legacy_style_values(settings.clip_style);
  migrate_pace_once(settings);
  return true;
}

// The user's own key, once kept in the file in the clear, goes to the credential store. The
// field is emptied only when the store gives the key back unchanged, or when the store holds
// a key already (that one has always been used first, and the file's is never read again).
bool move_key_to_store(Settings& settings, CredentialStore& store) {
  const std::string key = settings.anthropic_api_key;
  if (key.empty()) return true;
  auto entry = anthropic_key_entry(store);
  if (!entry) return false;
  if (!read_anthropic_key(store)) {
    if (!entry->write(key) || read_anthropic_key(store) != key) return false;
  }
  settings.anthropic_api_key.clear();
  return true;
}

constexpr SettingsStep kSteps[] = {
    {"the clip style's old values and the default pace's move to auto", rewrite_old_values},
    {"the own Anthropic key moves out of the file into the credential store", move_key_to_store},
};
static_assert(std::size(kSteps) == kSettingsLevel, "kSettingsLevel counts the steps");

}  // namespace

std::span<const SettingsStep> settings_steps() {
  return kSteps;
}

bool run_settings_steps(Settings& settings, CredentialStore& store) {
  bool ran = false;
  while (settings.settings_level < kSettingsLevel) {
    if (!kSteps[settings.settings_level].up(settings, store)) break;
    ++settings.settings_level;
    ran = true;
  }
  return ran;
}

std::optional<uint32_t> bring_settings_up_to_date(CredentialStore& store) {
  // A look without the lock first: most starts find the file up to date and write nothing.
  auto bytes = read_file_text(settings_path());
  if (!bytes) return std::nullopt;
  try {
    uint32_t level = parse_settings(*bytes).settings_level;
    if (level >= kSettingsLevel) return level;
  } catch (const SettingsParseError&) {
    return std::nullopt;
  }
  std::optional<uint32_t> reached;
  try {
    change_settings_if([&](Settings& settings) {
      bool ran = run_settings_steps(settings, store);
      reached = settings.settings_level;
      return ran;
    });
  } catch (const CommandError&) {
    return std::nullopt;  // unreadable by now, or not saved: the next start tries again
  }
  return reached;
}

void migrate_legacy_style_values(ClipStyle& style) {
  if (style.length == "short") {
    style.length = "60s";
  } else if (style.length == "medium" || style.length == "long" || style.length == "any") {
    style.length = "90s";
  }
  if (style.format == words().shapes.source.value) style.format = words().shapes.wide.value;
  if (style.captions == "subtitle") style.captions = "plain";
  if (style.caption_place == "top") {
    style.caption_place = "middle";
  } else if (style.caption_place == "bottom") {
    style.caption_place = "lower";
  }
  if (style.language == "pt") style.language.clear();
}

void migrate_pace_once(Settings& settings) {
  if (settings.pace_auto_offered) return;
  if (settings.default_pace == "standard") settings.default_pace = "auto";
  settings.pace_auto_offered = true;
}

}  // namespace tovu
