#pragma once
// The one door to a platform's token: the stored record, renewed through the maker's server
// when it is about to run out.
#include <string>

#include "social/connections.hpp"

namespace tovu {

// A token that runs out within this margin is renewed first.
inline constexpr int64_t kRenewalMarginMs = 120'000;

// The platform's record with a token that lasts beyond the margin, or throws CommandError with
// the user-facing text. One renewal per platform runs at a time; a caller that waited for
// another's renewal takes the record it stored. A renewal stores nothing when the platform was
// disconnected or connected anew while it waited (replace_platform_sign_in).
PlatformSignIn get_platform_token(App& app, const std::string& key);

}  // namespace tovu
