#pragma once
// Posting a finished clip as a Reel on the connected Instagram professional account.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "command/command.hpp"
#include "lib/json.hpp"
#include "social/clip_upload.hpp"
#include "social/posting.hpp"

namespace tovu {

struct App;

// Creates the Reel's container, uploads the clip, waits for Instagram to process it,
// publishes it (telling `taken`) and looks up its page; answers the PostResult with that page.
PostResult post_to_instagram(App& app, std::shared_ptr<EventSink> events, const std::string& path,
                             const std::string& caption, std::optional<uint32_t> cover_ms,
                             const PostTaken& taken = {},
                             const StatusWait& wait = {std::chrono::seconds(4),
                                                       std::chrono::seconds(300)});

}  // namespace tovu
