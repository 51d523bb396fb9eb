#pragma once
// Posting a finished clip as a video post on the member's LinkedIn feed, and what other
// LinkedIn calls share: the request with LinkedIn's headers, URNs in address paths, and the
// user's message for a refused answer.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command/command.hpp"
#include "lib/json.hpp"
#include "lib/json_fields.hpp"
#include "net/http_client.hpp"
#include "social/connections.hpp"
#include "social/clip_upload.hpp"
#include "social/posting.hpp"

namespace tovu {

struct App;

// One part of the upload plan: where to send it and which bytes of the file it holds.
struct LinkedInUploadPart {
  std::string upload_url;
  uint64_t first_byte = 0;
  uint64_t last_byte = 0;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("uploadUrl", self.upload_url);
    field("firstByte", self.first_byte);
    field("lastByte", self.last_byte);
  }
};

// LinkedIn's plan for an upload.
struct LinkedInUploadPlan {
  std::vector<LinkedInUploadPart> upload_instructions;
  std::string upload_token;
  std::string video;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("uploadInstructions", self.upload_instructions);
    field("uploadToken", self.upload_token);
    field("video", self.video);
  }
};

// A request to LinkedIn's API host (TOVU_LINKEDIN_API_URL moves it) with the token and the
// versioned API's headers, and a 60 s limit.
HttpRequest build_linkedin_request(const std::string& method, const std::string& path,
                                   const std::string& token);

// A URN as one address path segment: its colons, and any byte that could leave the segment,
// percent-encoded.
std::string encode_urn_colons(const std::string& urn);

// The user's message for a refused LinkedIn answer; a 401 forgets the sign-in it was sent as.
std::string map_linkedin_error(const SignedInAs& as, long status, const std::string& body,
                               const std::string& activity);

// The words of a post as LinkedIn's commentary: its reserved characters escaped, hashtags kept.
std::string escape_linkedin_commentary(const std::string& text);

// Uploads the clip in the parts LinkedIn plans, waits a while for the video, and posts it;
// answers the PostResult with the post's page.
PostResult post_to_linkedin(App& app, std::shared_ptr<EventSink> events, const std::string& path,
                            const std::string& text, const std::optional<std::string>& title,
                            const StatusWait& wait = {std::chrono::seconds(3),
                                                      std::chrono::seconds(120)});

}  // namespace tovu
