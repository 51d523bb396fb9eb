/*
 * Stores or removes the AI pass in the credential store, deletes the account behind it, and opens
 * the account page in the browser. Storing and deleting change the entry under one shared lock,
 * then return the settings loaded anew from the store. Opening the page first trades the pass for
 * a signed-in address and falls back to the plain page when the server gives no usable one.
 */
#include "account/ai_pass.hpp"

#include <mutex>

#include "account/ai_server.hpp"
#include "command/app.hpp"
#include "command/command.hpp"
#include "lib/text.hpp"
#include "settings/key_commands.hpp"
#include "settings/keys.hpp"

namespace tovu {
namespace {

// Held by every write of the pass, so a change that waited on the server sees what stands now.
std::mutex& pass_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

SettingsView store_ai_pass(CredentialStore& store, const std::string& pass) {
  std::string trimmed = trim(pass);
  // Blank input skips the shape check because it means removal: "  " trims to "" and takes the
  // remove branch below.
  if (!trimmed.empty() && !is_ai_pass_shaped(trimmed)) throw CommandError(kNotAPass);
  auto entry = ai_pass_entry(store);
  if (!entry) throw CommandError(kStoreUnavailable);
  {
    std::lock_guard lock(pass_lock());
    if (trimmed.empty()) {
      entry->remove();
    } else if (!entry->write(trimmed)) {
      throw CommandError(kStoreRefusedPass);
    }
  }
  return load_settings_view(store);
}

SettingsView delete_ai_account(App& app) {
  CredentialStore& store = credential_store(app);
  auto pass = read_ai_pass(store);
  if (!pass) throw CommandError(kNoPlan);
  // Sent without the lock, so a slow answer doesn't hold up store_ai_pass; the pass may therefore
  // change before the removal below.
  post_to_ai_server("/billing/delete", *pass, Json::object());
  {
    // Only the deleted account's pass goes: one stored while the server answered stays.
    std::lock_guard lock(pass_lock());
    if (auto entry = ai_pass_entry(store); entry && read_ai_pass(store) == pass) entry->remove();
  }
  return load_settings_view(store);
}

bool is_account_handoff(const std::string& url, const std::string& account_page) {
  std::string prefix = account_page + "#in=";
  // The length must match exactly: a 30-character page plus "#in=" gives a 34-character prefix, so
  // only a 98-character address goes on to the hex check.
  if (url.size() != prefix.size() + 64 || url.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < url.size(); ++i) {
    char c = url[i];
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

namespace {

// The signed-in account address, or none when the server gives no usable one.
std::optional<std::string> handoff_address(const std::string& pass, const std::string& page) {
  HttpClient client = sign_in_http_client();
  HttpRequest request;
  request.method = "POST";
  request.url = ai_origin() + "/billing/handoff";
  request.headers = {{"x-api-key", pass}};
  request.time_limit = std::chrono::seconds(8);
  auto response = client.send(request);
  if (!response || response->status < 200 || response->status > 299) return std::nullopt;
  Json body = json_body(response->body);
  if (!body.is_object()) return std::nullopt;
  auto url = body.find("url");
  if (url == body.end() || !url->is_string()) return std::nullopt;
  // The browser will open this address, so one that leads anywhere but the account page is
  // dropped.
  if (!is_account_handoff(url->get<std::string>(), page)) return std::nullopt;
  return url->get<std::string>();
}

}  // namespace

void open_account_page(App& app) {
  std::string page = web_site_base() + "/account";
  std::string address = page;
  if (auto pass = read_ai_pass(credential_store(app))) {
    address = handoff_address(*pass, page).value_or(page);
  }
  if (auto failure = browser_open_error(app, address)) throw CommandError(*failure);
}

}  // namespace tovu
