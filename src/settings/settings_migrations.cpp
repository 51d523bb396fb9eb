/*
 * Brings older settings records up to date in place, running the steps in table order. The value
 * rewrites can run on every load because what they write is not matched again as an old value. The
 * pace step instead relies on a flag kept in the record.
 */
#include "settings/settings_migrations.hpp"

#include "lib/contract.hpp"

namespace tovu {

namespace {

void rewrite_old_style_values(Settings& settings) {
  migrate_legacy_style_values(settings.clip_style);
}

constexpr SettingsStep kSteps[] = {
    {"the clip style's values of early versions become today's", rewrite_old_style_values},
    {"the default pace \"standard\" moves to auto, once", migrate_pace_once},
};

}  // namespace

std::span<const SettingsStep> settings_steps() {
  return kSteps;
}

void migrate_settings(Settings& settings) {
  for (const SettingsStep& step : kSteps) step.apply(settings);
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
  // Once the flag is saved, a user who picks "standard" again keeps it, since later loads stop
  // here.
  if (settings.pace_auto_offered) return;
  if (settings.default_pace == "standard") settings.default_pace = "auto";
  settings.pace_auto_offered = true;
}

}  // namespace tovu
