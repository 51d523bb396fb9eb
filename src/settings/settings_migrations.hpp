#pragma once
// Bringing an older settings.json up to date: an ordered list of steps, each taking the record
// from the level before it to its own. The file keeps the level it has reached in
// `settings_level` (a file without it is level 0, a new one starts at kSettingsLevel).
// Start-up runs the steps a file has not had yet, once; reads never migrate, so a command
// sees the file as start-up left it and never writes it just by reading.
//
// Adding a step: append it to the list in settings_migrations.cpp, raise kSettingsLevel
// (settings/records.hpp), save a file of the level before it as
// tests/settings/fixtures/settings-level-<n>.json, and test the step against it.
#include <cstdint>
#include <optional>
#include <span>

#include "command/credential_store.hpp"
#include "settings/records.hpp"

namespace tovu {

struct SettingsStep {
  // What the step does, in a few words.
  const char* does;
  // Brings a record of the level before the step to the step's level. False when that cannot
  // be done now (it needs the credential store and the store is unavailable): the record
  // keeps its level and the next start tries again.
  bool (*up)(Settings& settings, CredentialStore& store);
};

// The steps in order: the first brings level 0 to 1, the last brings kSettingsLevel - 1 to
// kSettingsLevel.
std::span<const SettingsStep> settings_steps();

// Runs the steps above the record's level in order, raising the level after each, and stops
// at a step that cannot be done. A level at or above kSettingsLevel (a newer version wrote the
// file) runs nothing. Gives whether any step ran.
bool run_settings_steps(Settings& settings, CredentialStore& store);

// Brings settings.json up to date, under the settings lock, and saves it once when a step
// ran. A missing or unreadable file, or one already up to date, is left alone and not
// written. Gives the level the file holds afterwards; none when there is no readable file or
// the changed record could not be saved.
std::optional<uint32_t> bring_settings_up_to_date(CredentialStore& store);

// The clip style's values of early versions rewritten to today's ("short" length to "60s",
// the "source" shape to wide, ...), in place. Also applied where a brand kit's stored values
// are laid over a clip style.
void migrate_legacy_style_values(ClipStyle& style);
// The one-time move of the default pace "standard" to "auto", unless `pace_auto_offered`
// says it was made already.
void migrate_pace_once(Settings& settings);

}  // namespace tovu
