#pragma once
// What every posting command answers.
#include <optional>
#include <string>

#include "lib/json_fields.hpp"

namespace tovu {

// The answer of every posting command: the post's page ("" when it has none) and a note
// (null when there is nothing to say).
struct PostResult {
  std::string url;
  std::optional<std::string> note;
  // True only when the platform still had the video in hand when Tovu stopped asking about
  // it (TikTok): the page tells this answer apart by this key, never by the note's words.
  std::optional<bool> still_processing;
  static void fields(auto& self, auto&& field) {
    field("url", self.url);
    field("note", self.note);
    field("stillProcessing", self.still_processing, omit_unset);
  }
};

}  // namespace tovu
