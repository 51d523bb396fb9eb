#pragma once
// Connected social platform accounts. The maker's server performs each platform's
// authorisation in the browser and hands over a sign-in record, which is kept in the
// credential store, one entry per platform.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "account/sign_in.hpp"
#include "lib/json_fields.hpp"

namespace tovu {

struct App;

inline constexpr const char* kUnknownPlatform = "Tovu doesn't post to that yet.";
inline constexpr const char* kConnectCancelled = "Cancelled. Nothing was connected.";
inline constexpr const char* kConnectTookTooLong = "The sign-in took too long. Connect again.";
inline constexpr const char* kConnectDidntFinish = "The sign-in didn't finish. Connect again.";
inline constexpr const char* kStorageUnavailable = "This computer's secure storage isn't available.";
inline constexpr const char* kStorageRefused =
    "This computer's secure storage wouldn't take the sign-in.";

// A platform's sign-in record, as handed over by the maker's server and as stored.
struct PlatformSignIn {
  std::string access_token;
  int64_t expires_at = 0;  // Unix time in milliseconds
  std::optional<std::string> refresh_token;
  std::string member_id;
  std::string name;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("accessToken", self.access_token);
    field("expiresAt", self.expires_at);
    field("refreshToken", self.refresh_token);
    field("memberId", self.member_id);
    field("name", self.name);
  }
};

// What the interface sees of one connected account.
struct PlatformConnection {
  std::string platform;
  std::string name;
  int64_t expires_at = 0;
  bool renews = false;
  static void fields(auto& self, auto&& field) {
    field("platform", self.platform);
    field("name", self.name);
    field("expiresAt", self.expires_at);
    field("renews", self.renews);
  }
};

// The platform keys in the order of every list.
const std::vector<std::string>& platform_keys();
// The display name of a platform key; throws CommandError (kUnknownPlatform) for any other.
std::string check_platform_key(const std::string& key);

// The record as a JSON text (keys in field order; no refresh token key when there is none),
// and back again; none when the text is not a readable record.
std::string sign_in_json(const PlatformSignIn& sign_in);
std::optional<PlatformSignIn> read_sign_in(const std::string& text);

// Every write of a platform's record below happens under that platform's record lock, so a
// writer that waited (a renewal) can tell what changed meanwhile.
// Writes the record; throws CommandError (kStorageUnavailable or kStorageRefused).
void store_platform_sign_in(App& app, const std::string& key, const PlatformSignIn& sign_in);
// Puts `renewed` in place of `was` (or, without `renewed`, deletes it) only while the stored
// record is still `was`: a record disconnected or replaced meanwhile stays as it is. Answers the
// record stored after, none when nothing readable is; throws as store_platform_sign_in.
std::optional<PlatformSignIn> replace_platform_sign_in(
    App& app, const std::string& key, const PlatformSignIn& was,
    const std::optional<PlatformSignIn>& renewed);
// The stored record; none when nothing readable is stored.
std::optional<PlatformSignIn> load_platform_sign_in(App& app, const std::string& key);
// Deletes the stored record; errors are ignored.
void forget_platform_sign_in(App& app, const std::string& key);

// Who a platform request went out as: the app and the access token the request carried.
struct SignedInAs {
  App& app;
  const std::string& token;
};
// After the platform refused the token a request carried: deletes the platform's record, only
// while that record still holds the token, so an account connected again meanwhile stays.
void forget_refused_sign_in(const SignedInAs& as, const std::string& key);

// Milliseconds since the Unix epoch; 0 before it.
int64_t get_unix_time_ms();

// The connected platforms in table order.
std::vector<PlatformConnection> list_platform_connections(App& app);

// Connects a platform through the browser and the maker's server, and stores its record.
PlatformConnection connect_platform(App& app, const std::string& key,
                                    const SignInTimings& timings = {std::chrono::seconds(2),
                                                                   std::chrono::seconds(840),
                                                                   std::chrono::seconds(60)});
std::vector<PlatformConnection> disconnect_platform(App& app, const std::string& key);
// The platform keys the maker's server offers now; empty when it cannot tell.
std::vector<std::string> open_platforms();

}  // namespace tovu
