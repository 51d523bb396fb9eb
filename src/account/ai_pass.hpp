#pragma once
// The AI pass in the credential store, and the account on the maker's server.
#include <string>

#include "settings/settings_view.hpp"

namespace tovu {

struct App;
class CredentialStore;

inline constexpr const char* kNotAPass =
    "That doesn't look like a Tovu AI pass. Check it and try again.";
inline constexpr const char* kStoreRefusedPass =
    "This computer's secure storage wouldn't take the pass.";
inline constexpr const char* kNoPlan = "No Tovu AI plan is set up on this computer.";

// Stores the trimmed pass, or removes the stored one when the text is blank (whatever the
// removal comes to). Answers the settings view; throws CommandError with the user's sentence.
SettingsView store_ai_pass(CredentialStore& store, const std::string& pass);

// Asks the server to delete the account of the stored pass, then removes the pass. A refusal
// keeps the pass and passes the server's words on.
SettingsView delete_ai_account(App& app);

// Opens the account page in the browser: signed in through a one-time token when the server
// hands one over within 8 s, else the plain page.
void open_account_page(App& app);
// The address to open for a hand-off answer's "url": that text only when it is exactly the
// account page, "#in=" and 64 hexadecimal digits.
bool is_account_handoff(const std::string& url, const std::string& account_page);

}  // namespace tovu
