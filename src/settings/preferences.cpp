/*
 * Carries the given preference changes into settings.json and answers the settings as they then
 * stand. The order matters: a refused folder throws before anything is saved, while the grant and
 * the view read the settings again and so must follow the save.
 */
#include "settings/preferences.hpp"

#include "command/app.hpp"
#include "command/grants.hpp"
#include "lib/text.hpp"
#include "settings/keys.hpp"
#include "settings/output_dir.hpp"
#include "settings/settings_file.hpp"

namespace tovu {

SettingsView apply_preferences(App& app, const PreferenceArgs& args) {
  // Judged before the settings are taken for the change: the folder may lie on a drive that
  // does not answer, and every other change waits while they are taken.
  if (args.output_dir) {
    const std::string folder = trim(*args.output_dir);
    // An empty text passes because it clears the setting, handing the choice to the next source in
    // resolve_output_dir.
    if (!folder.empty() && !is_own_folder(folder)) throw CommandError(kNotOwnFolder);
  }
  change_settings([&](Settings& s) {
    // Tests whether a value was given, not what it holds, so a given false is stored.
    auto apply = [](auto& field, const auto& value) {
      if (value) field = *value;
    };
    apply(s.use_api, args.use_api);
    apply(s.claude_rank, args.claude_rank);
    apply(s.show_recents, args.show_recents);
    apply(s.hwaccel, args.hwaccel);
    apply(s.make_ahead, args.make_ahead);
    apply(s.tighten_clips, args.tighten_clips);
    if (args.seen_version) s.seen_version = trim(*args.seen_version);
    if (args.output_dir) s.output_dir = trim(*args.output_dir);
    apply(s.default_output, args.default_output);
    apply(s.default_length, args.default_length);
    apply(s.default_stills, args.default_stills);
    apply(s.default_preset, args.default_preset);
    apply(s.default_pace, args.default_pace);
    // Other texts are dropped without an error; the stored value stays and the remaining changes
    // are still saved.
    if (args.default_joins && is_cut_or_fade(*args.default_joins)) {
      s.default_joins = *args.default_joins;
    }
    apply(s.default_moments, args.default_moments);
    if (args.default_mode && is_creator_or_highlights(*args.default_mode)) {
      s.default_mode = *args.default_mode;
    }
    apply(s.onboarded, args.onboarded);
    apply(s.transcribe, args.transcribe);
  });
  if (args.output_dir && app.grants) {
    // The folder in effect can differ from the one just given, as when TOVU_OUTPUT_DIR is set or
    // the setting was cleared, so it is judged here again.
    auto folder = resolve_output_dir();
    if (is_own_folder(folder.string())) grant_folder_access(*app.grants, folder);
  }
  return load_settings_view(credential_store(app));
}

}  // namespace tovu
