/*
 * Tells a clip mark from a highlight mark by which optional fields are set, and hands each kind to
 * its own check, note and take-back functions. PostNote keeps the time and the earlier value it
 * got in write(), because take_back() passes both on to undo that one note.
 */
#include "social/post_marks.hpp"

#include "clips/clip_edit.hpp"
#include "command/command.hpp"
#include "lib/timestamp.hpp"
#include "social/highlight_posts.hpp"

namespace tovu {

namespace {

// Both kinds need the other's fields unset, so a mark with bounds and a run id is neither.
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

std::optional<std::string> PostNote::write() {
  if (written_) return failure_;
  // Set before the attempt, so a failed write is not tried again: later calls answer the same
  // failure_.
  written_ = true;
  time_ = now_utc_text();
  try {
    if (is_highlight(mark_)) {
      before_ = note_highlight_post(*mark_.run_id, target_, time_);
    } else if (is_clip(mark_)) {
      before_ =
          note_clip_post(mark_.file_hash, *mark_.start_s, *mark_.end_s, path_, target_, time_);
    } else {
      throw CommandError(kUnmarkedPost);
    }
  } catch (const CommandError& e) {
    failure_ =
        "Posted, but Tovu couldn't note it here (" + std::string(e.what()) + "). Mark it posted.";
  }
  return failure_;
}

void PostNote::take_back() const {
  if (!written_ || failure_) return;
  try {
    // No third case is needed: a mark of neither kind made write() set failure_, which returned
    // above.
    if (is_highlight(mark_)) {
      take_back_highlight_post(*mark_.run_id, target_, time_, before_);
    } else {
      take_back_clip_post(mark_.file_hash, *mark_.start_s, *mark_.end_s, path_, target_, time_,
                          before_);
    }
  } catch (const CommandError&) {
    // The note stays: the user can take it back by hand, and the failure said is the post's.
  }
}

}  // namespace tovu
