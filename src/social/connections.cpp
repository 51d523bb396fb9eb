/*
 * Connects accounts on social platforms and keeps each sign-in record as JSON text in the
 * credential store. connect_platform opens a page in the browser, polls the server until the
 * record is handed over, and stores it. Later calls load that record, replace it after a renewal,
 * or delete it when the person disconnects or the platform refuses its token. Writers take the
 * platform's record lock and then use helpers that do not lock, while plain reads take no lock.
 * One table of platforms decides which keys are accepted and the order of the connection list.
 */
#include "social/connections.hpp"

#include <array>
#include <chrono>
#include <mutex>

#include "account/ai_server.hpp"
#include "command/app.hpp"
#include "command/command.hpp"
#include "command/sign_in_waits.hpp"
#include "desktop/commands.hpp"
#include "lib/digest.hpp"
#include "net/http_client.hpp"
#include "net/loopback_listener.hpp"
#include "settings/keys.hpp"

namespace tovu {
namespace {


struct PlatformRow {
  const char* key;
  const char* display;
};
// record_lock sizes its array from this table and pairs mutex with row by index, so a new row
// brings its own lock.
constexpr std::array<PlatformRow, 5> kPlatforms{{{"linkedin", "LinkedIn"},
                                                 {"youtube", "YouTube"},
                                                 {"tiktok", "TikTok"},
                                                 {"instagram", "Instagram"},
                                                 {"facebook", "Facebook"}}};

// The locks hold back threads of this process only. An unknown key throws before the credential
// store is touched.
std::mutex& record_lock(const std::string& key) {
  static std::array<std::mutex, kPlatforms.size()> locks;
  for (size_t i = 0; i < kPlatforms.size(); ++i) {
    if (key == kPlatforms[i].key) return locks[i];
  }
  throw CommandError(kUnknownPlatform);
}

// The caller must already hold record_lock(key), here and in remove_sign_in. Locking again inside
// would make a thread wait for itself, as std::mutex is not recursive.
void write_sign_in(App& app, const std::string& key, const PlatformSignIn& sign_in) {
  auto entry = credential_entry(credential_store(app), sign_in_entry_name(key));
  if (!entry) throw CommandError(kStorageUnavailable);
  if (!entry->write(sign_in_json(sign_in))) throw CommandError(kStorageRefused);
}

void remove_sign_in(App& app, const std::string& key) {
  if (auto entry = credential_entry(credential_store(app), sign_in_entry_name(key))) {
    entry->remove();
  }
}

// A record that keeps working without the user: it can be renewed, or it runs ten years on.
constexpr int64_t kLongLivedMs = 315'360'000'000;

std::optional<PlatformConnection> make_platform_connection(App& app, const std::string& key) {
  auto sign_in = load_platform_sign_in(app, key);
  if (!sign_in) return std::nullopt;
  // The limit is 3,650 days of 86,400,000 ms. Without a refresh token, a record expiring exactly
  // that far ahead does not count as renewing; one millisecond more does.
  bool renews = sign_in->refresh_token.has_value() ||
                sign_in->expires_at - get_unix_time_ms() > kLongLivedMs;
  return PlatformConnection{key, sign_in->name, sign_in->expires_at, renews};
}

PlatformConnection finish_connect(App& app, const std::string& key, const std::string& display,
                                  const std::string& body) {
  auto sign_in = read_sign_in(body);
  if (!sign_in) throw CommandError(display + "'s answer wasn't one this version understands.");
  // Stored before the connection is answered, so a store that refuses the record fails the whole
  // connect.
  store_platform_sign_in(app, key, *sign_in);
  return PlatformConnection{key, sign_in->name, sign_in->expires_at,
                            sign_in->refresh_token.has_value()};
}

}  // namespace

const std::vector<std::string>& platform_keys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> all;
    for (const auto& row : kPlatforms) all.emplace_back(row.key);
    return all;
  }();
  return keys;
}

std::string check_platform_key(const std::string& key) {
  for (const auto& row : kPlatforms) {
    if (key == row.key) return row.display;
  }
  throw CommandError(kUnknownPlatform);
}

// replace_platform_sign_in compares records by this text, so a field left out here would also go
// unnoticed when it changes there.
std::string sign_in_json(const PlatformSignIn& sign_in) {
  Json record = Json::object();
  record["accessToken"] = sign_in.access_token;
  record["expiresAt"] = sign_in.expires_at;
  if (sign_in.refresh_token) record["refreshToken"] = *sign_in.refresh_token;
  record["memberId"] = sign_in.member_id;
  record["name"] = sign_in.name;
  return to_compact(record);
}

std::optional<PlatformSignIn> read_sign_in(const std::string& text) {
  ParsedJson parsed = parse_json(text);
  if (!parsed.ok) return std::nullopt;
  try {
    auto sign_in = read_record<PlatformSignIn>(parsed.root, parsed.repeated);
    // The account's name is the platform's text: shown as one line of a bounded length.
    sign_in.name = server_name(sign_in.name);
    return sign_in;
  } catch (const RecordError&) {
    return std::nullopt;
  }
}

void store_platform_sign_in(App& app, const std::string& key, const PlatformSignIn& sign_in) {
  std::lock_guard lock(record_lock(key));
  write_sign_in(app, key, sign_in);
}

std::optional<PlatformSignIn> replace_platform_sign_in(
    App& app, const std::string& key, const PlatformSignIn& was,
    const std::optional<PlatformSignIn>& renewed) {
  std::lock_guard lock(record_lock(key));
  auto now = load_platform_sign_in(app, key);
  // The whole record is compared, not just its token. If a renewal began with record A and the
  // person has since connected again as B, B is answered and the renewed A is dropped; after a
  // disconnect the answer is none, so the renewal cannot bring the account back.
  if (!now || sign_in_json(*now) != sign_in_json(was)) return now;
  if (!renewed) {
    remove_sign_in(app, key);
    return std::nullopt;
  }
  write_sign_in(app, key, *renewed);
  return renewed;
}

// Takes no lock, because replace_platform_sign_in and forget_refused_sign_in call it while holding
// the record's lock. A missing entry and an unreadable record look the same to the caller.
std::optional<PlatformSignIn> load_platform_sign_in(App& app, const std::string& key) {
  auto entry = credential_entry(credential_store(app), sign_in_entry_name(key));
  if (!entry) return std::nullopt;
  auto secret = entry->read();
  if (!secret) return std::nullopt;
  return read_sign_in(*secret);
}

void forget_platform_sign_in(App& app, const std::string& key) {
  std::lock_guard lock(record_lock(key));
  remove_sign_in(app, key);
}

void forget_refused_sign_in(const SignedInAs& as, const std::string& key) {
  std::lock_guard lock(record_lock(key));
  auto now = load_platform_sign_in(as.app, key);
  // A late refusal of an old token finds a different one stored after a reconnect, and leaves it
  // alone.
  if (now && now->access_token == as.token) remove_sign_in(as.app, key);
}

int64_t get_unix_time_ms() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : ms;
}

// A platform whose record cannot be read is left out, just like one never connected.
std::vector<PlatformConnection> list_platform_connections(App& app) {
  std::vector<PlatformConnection> list;
  for (const auto& key : platform_keys()) {
    if (auto connection = make_platform_connection(app, key)) list.push_back(*connection);
  }
  return list;
}

PlatformConnection connect_platform(App& app, const std::string& key,
                                    const SignInTimings& timings) {
  // Checked first, so an unknown key throws before a listener or browser page is opened.
  const std::string display = check_platform_key(key);
  SignInWait wait;
  const std::string state = make_random_hex();
  const std::string secret = make_random_hex();
  const std::string web = web_site_base();
  // The listener has to be running before the page address is built, since the address carries its
  // port.
  auto listener = start_loopback_listener(state, web + "/connect/" + key + "/done");
  if (!listener) throw CommandError(kListenerFailed);
  // The address holds only the SHA-256 of the secret. The secret itself goes to the finish poll,
  // so seeing the page's address is not enough to learn it.
  std::string page = web + "/connect/" + key + "?state=" + state +
                     "&check=" + sha256_hex(secret) +
                     "&port=" + std::to_string(listener->port());
  if (auto failure = browser_open_error(app, page)) throw CommandError(*failure);

  HttpClient client = sign_in_http_client();
  const std::string finish_url = ai_server_app_url() + "/connect/" + key + "/finish";
  HttpResponse response = poll_sign_in_finish(client, finish_url, *wait.token(), *listener,
                                              state, secret, timings, kConnectCancelled,
                                              kConnectTookTooLong);
  if (response.status == 200) return finish_connect(app, key, display, response.body);
  // The server's own error text is preferred; the fixed sentence stands in when the answer has
  // none.
  throw CommandError(error_text(json_body(response.body)).value_or(kConnectDidntFinish));
}

std::vector<PlatformConnection> disconnect_platform(App& app, const std::string& key) {
  // Called only for its throw on an unknown key; the display name is not needed.
  check_platform_key(key);
  forget_platform_sign_in(app, key);
  return list_platform_connections(app);
}

std::vector<std::string> open_platforms() {
  HttpClient client = default_http_client();
  HttpRequest request;
  request.url = ai_origin() + "/connect/open";
  request.time_limit = std::chrono::seconds(10);
  auto response = client.send(request);
  std::vector<std::string> keys;
  if (!response || response->status < 200 || response->status > 299) return keys;
  Json body = json_body(response->body);
  if (!body.is_object()) return keys;
  auto open = body.find("open");
  if (open == body.end() || !open->is_array()) return keys;
  // One item that is not a text makes the whole list unreadable, so nothing is offered rather than
  // a part of it.
  for (const auto& item : *open) {
    if (!item.is_string()) return {};
  }
  for (const auto& item : *open) {
    const std::string key = item.get<std::string>();
    // Keys this build does not know are dropped and the server's order is kept: "tiktok", "other",
    // "youtube" becomes "tiktok", "youtube".
    for (const auto& known : platform_keys()) {
      if (key == known) keys.push_back(key);
    }
  }
  return keys;
}

}  // namespace tovu
