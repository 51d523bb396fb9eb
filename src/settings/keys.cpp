#include "settings/keys.hpp"

#include <filesystem>
#include <sstream>

#include "command/app.hpp"
#include "lib/contract.hpp"
#include "lib/files.hpp"
#include "lib/text.hpp"
#include "settings/settings_file.hpp"

namespace tovu {
namespace fs = std::filesystem;

namespace {

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool all_of(std::string_view text, bool (*test)(char)) {
  for (char c : text) {
    if (!test(c)) return false;
  }
  return true;
}

std::optional<std::string> read_shaped(CredentialStore& store, const char* name,
                                       bool (*shaped)(std::string_view)) {
  auto entry = credential_entry(store, name);
  if (!entry) return std::nullopt;
  auto stored = entry->read();
  if (!stored) return std::nullopt;
  std::string trimmed = trim(*stored);
  if (!shaped(trimmed)) return std::nullopt;
  return trimmed;
}

// Moves a key that settings.json still holds into the store. Only when the store gives it
// back unchanged is the field emptied; any failure leaves the file as it was. All of it happens
// under the settings lock, which the key commands take too: a key the user removed or replaced
// meanwhile is not brought back.
void move_key_out_of_settings(CredentialStore& store, const std::string& key) {
  try {
    change_settings_if([&](Settings& settings) {
      if (settings.anthropic_api_key != key) return false;
      auto entry = anthropic_key_entry(store);
      if (!entry || !entry->write(key)) return false;
      if (read_anthropic_key(store) != key) return false;
      settings.anthropic_api_key.clear();
      return true;
    });
  } catch (const std::exception&) {
    // The key stays in the file and is still used.
  }
}

std::string strip_prefix_repeatedly(std::string text, std::string_view prefix) {
  while (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
  return text;
}

std::string strip_quotes(std::string text) {
  size_t begin = text.find_first_not_of("\"'");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of("\"'");
  return text.substr(begin, end - begin + 1);
}

}  // namespace

std::string sign_in_entry_name(std::string_view platform) {
  return std::string(platform) + "-sign-in";
}

std::optional<CredentialEntry> ai_pass_entry(CredentialStore& store) {
  return credential_entry(store, kAiPassEntry);
}
std::optional<CredentialEntry> stock_key_entry(CredentialStore& store) {
  return credential_entry(store, kStockKeyEntry);
}
std::optional<CredentialEntry> anthropic_key_entry(CredentialStore& store) {
  return credential_entry(store, kAnthropicKeyEntry);
}

bool is_ai_pass_shaped(std::string_view text) {
  const std::string& prefix = contract().ai_pass_prefix;
  return text.size() == 40 && text.substr(0, prefix.size()) == prefix &&
         all_of(text.substr(prefix.size()), is_ascii_alnum);
}

bool is_pixabay_key(std::string_view text) {
  size_t dash = text.find('-');
  if (dash == std::string_view::npos || dash == 0) return false;
  std::string_view digits = text.substr(0, dash);
  std::string_view rest = text.substr(dash + 1);
  return all_of(digits, [](char c) { return c >= '0' && c <= '9'; }) && rest.size() >= 20 &&
         rest.size() <= 40 &&
         all_of(rest, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool is_stock_key_shaped(std::string_view text) {
  if (is_pixabay_key(text)) return true;
  return text.size() >= 20 && text.size() <= 100 && all_of(text, is_ascii_alnum);
}

bool is_anthropic_key_shaped(std::string_view text) {
  return text.size() >= kAnthropicKeyPrefix.size() &&
         text.substr(0, kAnthropicKeyPrefix.size()) == kAnthropicKeyPrefix;
}

std::optional<std::string> read_ai_pass(CredentialStore& store) {
  return read_shaped(store, kAiPassEntry, is_ai_pass_shaped);
}

std::optional<std::string> read_stock_key(CredentialStore& store) {
  return read_shaped(store, kStockKeyEntry, is_stock_key_shaped);
}

std::optional<std::string> read_anthropic_key(CredentialStore& store) {
  auto entry = anthropic_key_entry(store);
  if (!entry) return std::nullopt;
  auto stored = entry->read();
  if (!stored || is_blank(*stored)) return std::nullopt;
  return stored;
}

std::optional<std::string> key_from_dotenv(const std::string& folder) {
  std::error_code error;
  fs::path file;
  for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
    if (fs::is_regular_file(at / ".env", error)) {
      file = at / ".env";
      break;
    }
    if (at == at.parent_path()) break;
  }
  if (file.empty()) return std::nullopt;
  auto content = read_file_text(file);
  if (!content || !is_valid_utf8(*content)) return std::nullopt;
  std::istringstream lines(*content);
  for (std::string line; std::getline(lines, line);) {
    std::string text = trim(line);  // also drops a "\r" before the line break
    if (text.empty() || text[0] == '#') continue;
    size_t equals = text.find('=');
    if (equals == std::string::npos) continue;
    std::string name = trim(strip_prefix_repeatedly(trim(text.substr(0, equals)), "export "));
    if (name != "ANTHROPIC_API_KEY") continue;
    std::string value = trim(strip_quotes(trim(text.substr(equals + 1))));
    if (!value.empty()) return value;
  }
  return std::nullopt;
}

std::optional<OwnKey> resolve_anthropic_key(CredentialStore& store) {
  if (auto stored = read_anthropic_key(store)) return OwnKey{*stored, "settings"};
  if (std::string key = load_settings().anthropic_api_key; !key.empty()) {
    move_key_out_of_settings(store, key);
    return OwnKey{key, "settings"};
  }
  if (auto variable = env_text("ANTHROPIC_API_KEY"); variable && !is_blank(*variable)) {
    return OwnKey{*variable, "environment"};
  }
  std::error_code error;
  fs::path here = fs::current_path(error);
  if (!error) {
    if (auto key = key_from_dotenv(here.string())) return OwnKey{*key, ".env"};
  }
  return std::nullopt;
}

std::optional<AiCredentials> resolve_engine_ai_credentials(CredentialStore& store) {
  if (auto pass = read_ai_pass(store)) return AiCredentials{AiCredentials::Kind::AiPass, *pass};
  if (auto own = resolve_anthropic_key(store)) {
    return AiCredentials{AiCredentials::Kind::OwnKey, own->key};
  }
  return std::nullopt;
}

std::string ai_server_base_url() {
  if (auto url = env_text("TOVU_AI_SERVER_URL"); url && !is_blank(*url)) return trim(*url);
  return kMakersAiServerUrl;
}

std::string ai_server_app_url() {
  std::string base = ai_server_base_url();
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/app/" + TOVU_VERSION;
}

}  // namespace tovu
