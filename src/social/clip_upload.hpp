#pragma once
// What the Facebook, Instagram and LinkedIn posts share: the answer to a request or the post's
// failure, members of an answer, and how long a platform's processing is followed.
#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>

#include "lib/json.hpp"
#include "net/http_client.hpp"
#include "social/posting.hpp"

namespace tovu {

// How often a platform's processing is looked at, and for how long.
struct StatusWait {
  std::chrono::milliseconds every;
  std::chrono::milliseconds limit;
};

// Told the moment the platform has the post (it is there from then on, whatever its processing
// does next), so that it can be noted before any wait that follows.
using PostTaken = std::function<void()>;

// "{P} couldn't be reached. Check the internet connection." for a platform key.
std::string unreachable_text(const std::string& key);

// The answer to the request, or throws CommandError: the clip's read failure when its body
// could not be read while it was sent, else `unreachable`.
HttpResponse answer_or_fail(HttpClient& client, const HttpRequest& request,
                            const std::string& unreachable);

bool is_success(long status);

// ": " and a server's detail as one short line (server_text) when the detail is a text that is
// not blank, else `otherwise`.
std::string with_server_detail(const Json& detail, const std::string& otherwise);

// The sentence followed by with_server_detail(detail, ".").
std::string with_detail(const std::string& sentence, const Json& detail);

// The member at the end of the keys, each inside the one before; null when any is missing or
// a level is not an object.
Json member_at(const Json& value, std::initializer_list<const char*> keys);

}  // namespace tovu
