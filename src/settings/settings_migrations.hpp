#pragma once
// Values that earlier versions stored in settings.json and today's names for them: an ordered
// list of steps, applied in memory to every record read from the file. The file keeps the
// form it always had (no level is stored); a step's result reaches the file only when a
// command that changes the settings saves the record it loaded, and a read never writes.
//
// Adding a step: append it to the list in settings_migrations.cpp. A step must be safe to run
// again on a record it has already changed (every load runs every step), and it is tested
// against the saved files of each earlier form in tests/settings/fixtures.
#include <span>

#include "settings/records.hpp"

namespace tovu {

struct SettingsStep {
  // What the step does, in a few words.
  const char* does;
  void (*apply)(Settings& settings);
};

// The steps in the order they run.
std::span<const SettingsStep> settings_steps();

// Runs every step on a record just read (both loaders call it).
void migrate_settings(Settings& settings);

// The clip style's values of early versions rewritten to today's ("short" length to "60s",
// the "source" shape to wide, ...), in place. Also applied where a brand kit's stored values
// are laid over a clip style.
void migrate_legacy_style_values(ClipStyle& style);
// The one-time move of the default pace "standard" to "auto", unless `pace_auto_offered`
// says it was made already.
void migrate_pace_once(Settings& settings);

}  // namespace tovu
