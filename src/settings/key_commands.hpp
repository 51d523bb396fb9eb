#pragma once
// Storing the user's own keys in the credential store.
#include <string>

#include "settings/settings_view.hpp"

namespace tovu {

struct App;

inline constexpr const char* kStoreUnavailable = "This computer's secure storage isn't available.";
inline constexpr const char* kStoreRefused =
    "This computer's secure storage wouldn't take the key.";
inline constexpr const char* kNotAStockKey =
    "That doesn't look like a Pixabay or Pexels key. Check it and try again.";
inline constexpr const char* kNotAKey = "That doesn't look like a key. Check it and try again.";

// Stores the trimmed Pixabay or Pexels key; a blank key deletes the stored one. settings.json
// is not touched. Throws CommandError with the user's sentence.
SettingsView set_stock_key(App& app, const std::string& key);
// Stores the trimmed own Anthropic key in the credential store and empties any copy left in
// settings.json; a blank key deletes both. A key the store cannot take is refused, never
// written to settings.json. Throws CommandError with the user's sentence.
SettingsView set_api_key(App& app, const std::string& key);

}  // namespace tovu
