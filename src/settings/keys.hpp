#pragma once
// The user's keys: their credential entries, their shapes, where the user's own Anthropic
// key is found, and the AI credentials the engine gets.
#include <optional>
#include <string>
#include <string_view>

#include "command/credential_store.hpp"

namespace tovu {

struct App;

inline constexpr const char* kAiPassEntry = "tovu-ai-pass";
inline constexpr const char* kAnthropicKeyEntry = "anthropic-api-key";
inline constexpr const char* kStockKeyEntry = "pexels-api-key";
// A social platform's sign-in record: the platform's name, then "-sign-in".
std::string sign_in_entry_name(std::string_view platform);

// Each entry of the store, or none when the store is unavailable.
std::optional<CredentialEntry> ai_pass_entry(CredentialStore& store);
std::optional<CredentialEntry> stock_key_entry(CredentialStore& store);
std::optional<CredentialEntry> anthropic_key_entry(CredentialStore& store);

// The eight characters every AI pass begins with.
// The seven characters every Anthropic API key begins with.
inline constexpr std::string_view kAnthropicKeyPrefix = "sk-ant-";

// Exactly 40 characters: the pass prefix, then 32 ASCII letters or digits.
bool is_ai_pass_shaped(std::string_view text);
// ASCII digits, "-", then 20 to 40 characters from 0-9 and a-f.
bool is_pixabay_key(std::string_view text);
// A Pixabay key, or (Pexels) 20 to 100 ASCII letters or digits.
bool is_stock_key_shaped(std::string_view text);
// At least 7 characters, beginning with the Anthropic key prefix.
bool is_anthropic_key_shaped(std::string_view text);

// Stored values: the pass and the stock key trimmed and only with their shape; the own key as
// stored unless it is blank. None when absent, unreadable or the store is unavailable.
std::optional<std::string> read_ai_pass(CredentialStore& store);
std::optional<std::string> read_stock_key(CredentialStore& store);
std::optional<std::string> read_anthropic_key(CredentialStore& store);

// The user's own key and where it came from: "settings", "environment" or ".env".
struct OwnKey {
  std::string key;
  std::string source;
};
// First hit wins: the credential store; a key left in settings.json by an earlier version
// (moved into the store on the way, and out of the file once the store gives it back
// unchanged); the ANTHROPIC_API_KEY variable; ANTHROPIC_API_KEY in the first .env file found
// in the current folder or one of its ancestors.
std::optional<OwnKey> resolve_anthropic_key(CredentialStore& store);
// The .env part of the search above, starting at `folder`.
std::optional<std::string> key_from_dotenv(const std::string& folder);

// What the engine gets for its AI steps.
struct AiCredentials {
  enum class Kind { AiPass, OwnKey };
  Kind kind;
  std::string secret;
};
// The stored AI pass when there is one, else the user's own key, else none. The setting
// use_api plays no part here.
std::optional<AiCredentials> resolve_engine_ai_credentials(CredentialStore& store);

// The maker's own AI server.
inline constexpr const char* kMakersAiServerUrl = "https://ai.tovu.app";
// The maker's AI server: its origin (TOVU_AI_SERVER_URL overrides it), and the application's
// address there: the origin without trailing "/", then "/app/" and the app's version.
std::string ai_server_base_url();
std::string ai_server_app_url();

}  // namespace tovu
