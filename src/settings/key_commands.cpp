#include "settings/key_commands.hpp"

#include "command/app.hpp"
#include "lib/text.hpp"
#include "settings/keys.hpp"
#include "settings/settings_file.hpp"

namespace tovu {

SettingsView set_stock_key(App& app, const std::string& key) {
  std::string trimmed = trim(key);
  CredentialStore& store = credential_store(app);
  if (!trimmed.empty() && !is_stock_key_shaped(trimmed)) throw CommandError(kNotAStockKey);
  auto entry = stock_key_entry(store);
  if (!entry) throw CommandError(kStoreUnavailable);
  if (trimmed.empty()) {
    entry->remove();
  } else if (!entry->write(trimmed)) {
    throw CommandError(kStoreRefused);
  }
  return load_settings_view(store);
}

SettingsView set_api_key(App& app, const std::string& key) {
  std::string trimmed = trim(key);
  if (!trimmed.empty() && !is_anthropic_key_shaped(trimmed)) throw CommandError(kNotAKey);
  CredentialStore& store = credential_store(app);
  auto entry = anthropic_key_entry(store);
  // Under the settings lock, as the move of a key out of an older settings file.
  change_settings([&](Settings& settings) {
    if (trimmed.empty()) {
      if (entry) entry->remove();
    } else {
      // A key goes only where it is kept safe; settings.json would hold it in the clear.
      if (!entry) throw CommandError(kStoreUnavailable);
      if (!entry->write(trimmed)) throw CommandError(kStoreRefused);
    }
    settings.anthropic_api_key.clear();
  });
  return load_settings_view(store);
}

}  // namespace tovu
