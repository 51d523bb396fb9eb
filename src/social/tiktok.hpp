#pragma once
// Sending a finished clip to the user's TikTok inbox, where the user adds the caption and
// publishes it in the TikTok app.
#include <chrono>
#include <memory>
#include <string>

#include "command/command.hpp"
#include "lib/json.hpp"
#include "social/connections.hpp"
#include "social/posting.hpp"

namespace tovu {

struct App;

// How long to wait between status requests.
struct TikTokTimings {
  std::chrono::milliseconds status_every{3000};
};

// The chunks a file of `size` bytes goes up in.
struct TikTokChunks {
  uint64_t chunk_size = 0;
  uint64_t count = 0;
};
TikTokChunks plan_tiktok_chunks(uint64_t size);

// The text for a refused answer; forgets the TikTok sign-in it was sent as when TikTok signed
// Tovu out.
std::string map_tiktok_error(const SignedInAs& as, long status, const Json& body, const std::string& activity);

// Uploads the clip and answers the PostResult (url "" and a note).
PostResult post_to_tiktok(App& app, std::shared_ptr<EventSink> events, const std::string& path,
                          const TikTokTimings& timings = {});

}  // namespace tovu
