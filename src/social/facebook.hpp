#pragma once
// Posting a finished clip as a Reel on the connected Facebook Page.
#include <memory>
#include <string>

#include "command/command.hpp"
#include "lib/json.hpp"
#include "social/clip_upload.hpp"
#include "social/posting.hpp"

namespace tovu {

struct App;

// The note of a Reel that Facebook took but whose processing Tovu could not follow to the end.
inline constexpr const char* kFacebookUnheard =
    "Facebook took the Reel, but Tovu lost touch while Facebook was processing it. Check your "
    "Page before posting it again.";

// Starts, uploads and publishes the Reel, tells `taken` once the finish phase is accepted, then
// follows its processing for a while; answers the PostResult with the Reel's page.
PostResult post_to_facebook(App& app, std::shared_ptr<EventSink> events, const std::string& path,
                            const std::string& description, const PostTaken& taken = {},
                            const StatusWait& wait = {std::chrono::seconds(4),
                                                      std::chrono::seconds(300)});

}  // namespace tovu
