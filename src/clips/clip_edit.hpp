#pragma once
// Editing one clip in place: keep, posting plan, music, b-roll use, bounds, title, cut words,
// and a reset to where the finder put it.
#include <optional>
#include <string>
#include <vector>

#include "clips/clips_file.hpp"

namespace tovu {

// The `edit` argument of edit_clip; every key optional, null as absent but for `reset`, which
// is true or false when given.
struct ClipEdit {
  std::optional<bool> kept;
  std::optional<std::string> title;
  std::optional<double> start_s;
  std::optional<double> end_s;
  bool reset = false;
  std::optional<Json> post;
  // The plan `post` was made from, as the page read it ({} for a clip that had none): given,
  // only what the change touched is written over the plan stored now.
  std::optional<Json> post_base;
  std::optional<std::vector<bool>> broll_use;
  std::optional<std::vector<Span>> cut_words;
  std::optional<Json> music;
  static constexpr JsonRules kRules = JsonRules::Arguments;
  static constexpr const char* kShape = "a clip edit";
  static void fields(auto& self, auto&& field) {
    field("kept", self.kept);
    field("title", self.title);
    field("startS", self.start_s);
    field("endS", self.end_s);
    field("reset", self.reset, may_omit, null_refused);
    field("post", self.post);
    field("postBase", self.post_base);
    field("brollUse", self.broll_use);
    field("cutWords", self.cut_words);
    field("music", self.music);
  }
};

struct EditClipArgs {
  std::string file_hash;
  double start_s = 0;
  double end_s = 0;
  ClipEdit edit;
  static void fields(auto& self, auto&& field) {
    field("fileHash", self.file_hash);
    field("startS", self.start_s);
    field("endS", self.end_s);
    field("edit", self.edit);
  }
};

// The posting plan an edit stores for any value: what does not read gives the empty plan,
// unknown platforms are dropped and each value is held to its rule.
Json shaped_post(const Json& value);
// The plan stored now (`stored`; none: the empty plan) with the change from `base` to `post`
// applied, each held to the rules above: a field the change touched takes its new value, and
// captions and post notes go platform by platform. What changed in the store since `base`
// was read stays, so a post noted meanwhile survives a change of the plan made before it;
// a note the change takes away goes only while it is the one the change was made from.
Json merged_post(const Json* stored, const Json& base, const Json& post);
// The stored plan `plan` (none yet: a plan of `target` alone) noting that `target` took a
// post at `time`.
Json plan_with_post(const Json* plan, const std::string& target, const std::string& time);
// When `target` took a post by the stored plan `plan`, or none.
std::optional<std::string> post_note_of(const Json* plan, const std::string& target);
// The stored plan with the note that `target` took a post at `time` taken back to `before`
// (none: no note); a plan noting another time for it is kept as it is.
Json plan_without_post(const Json& plan, const std::string& target, const std::string& time,
                       const std::optional<std::string>& before);
// The music object an edit stores, or null when the clip is to have no music key.
Json shaped_music(const Json& value);
// The cut-word pairs kept, rounded, sorted and merged.
std::vector<Span> shaped_cut_words(const std::vector<Span>& pairs);
// The spoken text of the words that overlap [start, end].
std::string said_between(const Json& words, double start, double end);

// Edits the free document in place; throws CommandError (and nothing is written) when the
// clip list is unreadable or the clip is gone.
void apply_clip_edit(Json& document, double start_s, double end_s, const ClipEdit& edit,
                     const std::string& now);

// The locked cycle: read, edit, write; answers the clips view.
ClipsView edit_clip(const EditClipArgs& args);

// The clip a post goes out for: the one at these bounds, else the one whose made file is
// `path` (a clip trimmed while its post went out); null when neither is in the document.
Json* find_posted_clip(Json& document, double start_s, double end_s, const std::string& path);
// Throws the reading sentences or kClipGone unless the video's clips file lists that clip.
void check_clip_for_post(const std::string& file_hash, double start_s, double end_s,
                         const std::string& path);
// Notes in the clip's posting plan that `target` took its post at `time` (the locked cycle);
// answers when the plan said `target` took a post before, if it did.
std::optional<std::string> note_clip_post(const std::string& file_hash, double start_s,
                                          double end_s, const std::string& path,
                                          const std::string& target, const std::string& time);
// Takes back that note (plan_without_post) in the locked cycle.
void take_back_clip_post(const std::string& file_hash, double start_s, double end_s,
                         const std::string& path, const std::string& target,
                         const std::string& time, const std::optional<std::string>& before);

}  // namespace tovu
