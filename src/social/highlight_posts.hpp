#pragma once
// The posting plans of highlights: "highlight-posts.json" in the work folder, one plan per
// highlight by its run id, in the form a clip keeps its plan in its clips file. Read strictly
// (a file that does not read is never rewritten), replaced whole through a temporary file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "command/dispatcher.hpp"

namespace tovu {

inline constexpr const char* kUnknownHighlight = "Tovu couldn't tell which highlight that is.";

std::filesystem::path highlight_posts_path();

// highlight_posts: every highlight's plan, by run id ascending, empty without a file.
// set_highlight_post: stores the plan of one highlight, held to the rules of a clip's plan,
// and answers as above; with `base`, the plan `post` was made from, only what the change
// touched is written over the plan stored now (merged_post).
void register_highlight_post_commands(Dispatcher& dispatcher);
// Notes in the highlight's plan that `target` took its post at `time`; answers when the plan
// said `target` took a post before, if it did.
std::optional<std::string> note_highlight_post(int64_t run_id, const std::string& target,
                                               const std::string& time);
// Takes back that note (plan_without_post).
void take_back_highlight_post(int64_t run_id, const std::string& target, const std::string& time,
                              const std::optional<std::string>& before);

}  // namespace tovu
