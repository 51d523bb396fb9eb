#pragma once
// Posting a clip to the connected YouTube channel as a Short, by resumable upload.
#include <memory>
#include <optional>
#include <string>

#include "command/command.hpp"
#include "lib/json.hpp"
#include "lib/json_fields.hpp"
#include "social/connections.hpp"
#include "social/posting.hpp"

namespace tovu {

struct App;

struct YouTubePost {
  std::string path;
  std::string title;
  std::string description;
  std::string fallback_title;
  bool is_private = false;
  static void fields(auto& self, auto&& field) {
    field("path", self.path);
    field("title", self.title);
    field("description", self.description, may_omit);
    field("fallbackTitle", self.fallback_title, may_omit);
    field("private", self.is_private, may_omit);
  }
};

// The text without "<" and ">", its words joined by single spaces.
std::string strip_angle_brackets(std::string_view text);
// The title YouTube gets: the cleaned title, else the cleaned fallback, else "Clip"; at most
// 100 characters.
std::string youtube_title(const std::string& title, const std::string& fallback);

// The user's sentence for a refused YouTube answer; a 401 also forgets the sign-in it was sent as.
std::string map_youtube_error(const SignedInAs& as, long status, const std::string& body,
                              const std::string& activity);

// Uploads the clip and answers with the Short's page and a note, or throws CommandError.
PostResult post_to_youtube(App& app, std::shared_ptr<EventSink> events, const YouTubePost& post);

}  // namespace tovu
