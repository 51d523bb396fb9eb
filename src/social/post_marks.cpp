#include "social/post_marks.hpp"

#include "clips/clip_edit.hpp"
#include "command/command.hpp"
#include "lib/timestamp.hpp"
#include "social/highlight_posts.hpp"

namespace tovu {

namespace {

bool is_clip(const PostMark& mark) {
  return mark.start_s && mark.end_s && !mark.run_id;
}

bool is_highlight(const PostMark& mark) {
  return mark.run_id && !mark.start_s && !mark.end_s;
}

}  // namespace

void check_post_mark(const PostMark& mark, const std::string& path) {
  if (is_highlight(mark)) {
    if (*mark.run_id < 1) throw CommandError(kUnknownHighlight);
    return;
  }
  if (!is_clip(mark)) throw CommandError(kUnmarkedPost);
  check_clip_for_post(mark.file_hash, *mark.start_s, *mark.end_s, path);
}

std::optional<std::string> note_post(const PostMark& mark, const std::string& target,
                                     const std::string& path) {
  try {
    if (is_highlight(mark)) {
      note_highlight_post(*mark.run_id, target, now_utc_text());
    } else if (is_clip(mark)) {
      note_clip_post(mark.file_hash, *mark.start_s, *mark.end_s, path, target, now_utc_text());
    } else {
      throw CommandError(kUnmarkedPost);
    }
  } catch (const CommandError& e) {
    return "Posted, but Tovu couldn't note it here (" + std::string(e.what()) + "). Mark it posted.";
  }
  return std::nullopt;
}

}  // namespace tovu
