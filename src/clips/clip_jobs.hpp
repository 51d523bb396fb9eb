#pragma once
// The engine jobs of clips: finding clips, previews, saving and making clips ahead, and
// rendering a highlight again. Each builds the engine's command line from its arguments and
// the settings, runs it under the one-job rule and answers with the outcome.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "command/command.hpp"
#include "run/cut_look.hpp"
#include "run/engine_runner.hpp"
#include "settings/records.hpp"

namespace tovu {

inline constexpr const char* kNothingToFindClipsIn =
    "Nothing to find clips in \u2014 no video was given.";
inline constexpr const char* kNothingToPreview =
    "Nothing to make previews for \u2014 no video was given.";
inline constexpr const char* kNothingToSave =
    "Nothing to save clips from \u2014 no video was given.";
inline constexpr const char* kNothingToMakeAhead = "Nothing to make ahead.";

// What the user asks of a clip search; every key optional.
struct ClipAsk {
  std::optional<std::string> kind;
  std::optional<uint32_t> count;
  std::optional<std::string> focus;
  std::optional<std::string> look_for;
  std::optional<std::string> length;
  std::optional<double> from_s;
  std::optional<double> to_s;
  bool no_people = false;
  bool more = false;
  static constexpr JsonRules kRules = JsonRules::Arguments;
  static constexpr const char* kShape = "a clip request";
  static void fields(auto& self, auto&& field) {
    field("kind", self.kind);
    field("count", self.count);
    field("focus", self.focus);
    field("lookFor", self.look_for);
    field("length", self.length);
    field("fromS", self.from_s);
    field("toS", self.to_s);
    field("noPeople", self.no_people, may_omit);
    field("more", self.more, may_omit);
  }
};

struct FindClipsArgs {
  std::vector<std::string> paths;
  std::optional<ClipAsk> ask;
  static void fields(auto& self, auto&& field) {
    field("paths", self.paths);
    field("ask", self.ask);
  }
};

// The arguments of save_clips and premake_clips.
struct RenderClipsArgs {
  std::vector<std::string> paths;
  std::vector<uint32_t> ranks;
  std::optional<std::string> format;
  std::optional<std::string> captions;
  std::optional<std::string> file_hash;
  std::optional<std::string> kit;
  static void fields(auto& self, auto&& field) {
    field("paths", self.paths);
    field("ranks", self.ranks);
    field("format", self.format);
    field("captions", self.captions);
    field("fileHash", self.file_hash);
    field("kit", self.kit);
  }
};

struct RecutArgs {
  int64_t run_id = 0;
  std::optional<CutLook> look;
  std::optional<std::string> kit;
  static void fields(auto& self, auto&& field) {
    field("runId", self.run_id);
    field("look", self.look);
    field("kit", self.kit);
  }
};

// The `clips` command line.
std::vector<std::string> build_find_clips_args(const std::vector<std::string>& paths,
                                               const ClipAsk& ask, const Settings& settings,
                                               bool ai_on);
// The clip style of one render: the brand kit, the video's project style, then the
// command's format and captions.
ClipStyle resolve_clip_style(const Settings& settings, const RenderClipsArgs& args);
// The look arguments of a clip render, in the engine's order.
std::vector<std::string> build_clip_render_args(const ClipStyle& style, bool ai_on);
// The `save-clips` command line of save_clips (premake false) or premake_clips (true).
std::vector<std::string> build_save_clips_args(const RenderClipsArgs& args,
                                               const Settings& settings, bool ai_on, bool premake);
// The `recut` command line; the settings are read only when a look is given.
std::vector<std::string> build_recut_args(const RecutArgs& args);

RunOutcome find_clips(CallContext& call, const FindClipsArgs& args);
RunOutcome clip_previews(CallContext& call, const std::vector<std::string>& paths);
RunOutcome save_clips(CallContext& call, const RenderClipsArgs& args);
RunOutcome premake_clips(CallContext& call, const RenderClipsArgs& args);
RunOutcome recut(CallContext& call, const RecutArgs& args);

}  // namespace tovu
