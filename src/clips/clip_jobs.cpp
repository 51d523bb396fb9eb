/*
 * Turns requests about clips into argument lists for the engine and runs them as jobs. The build
 * functions only assemble arguments from the request, the settings and whether AI help is on; the
 * functions taking a CallContext check the request, load the settings, take a hold on the
 * project's folder where the job needs it, and pass the list to run_job. Saving and making ahead
 * share one builder, so both describe a clip's look in the same way.
 */
#include "clips/clip_jobs.hpp"

#include <algorithm>

#include "lib/digest.hpp"
#include "lib/paths.hpp"
#include "lib/text.hpp"
#include "media/probe.hpp"
#include "run/arg_list.hpp"
#include "run/engine_commands.hpp"
#include "run/pipeline_command.hpp"
#include "settings/keys.hpp"
#include "settings/settings_file.hpp"

namespace tovu {

namespace {

constexpr size_t kLookForChars = 300;

// Needs both the setting and credentials that resolve; with either missing, the builders leave out
// the arguments that depend on AI.
bool ai_help_on(App& app, const Settings& settings) {
  return settings.use_api && resolve_engine_ai_credentials(credential_store(app)).has_value();
}

std::string joined_ranks(const std::vector<uint32_t>& ranks) {
  std::string text;
  for (uint32_t rank : ranks) {
    // Rank 0 is skipped: 3, 0, 5 gives "3,5". A list of zeros gives an empty text, as an empty
    // list does, and --only is then left out.
    if (rank == 0) continue;
    if (!text.empty()) text += ',';
    text += std::to_string(rank);
  }
  return text;
}

}  // namespace

std::vector<std::string> build_find_clips_args(const std::vector<std::string>& paths,
                                               const ClipAsk& ask, const Settings& settings,
                                               bool ai_on) {
  std::vector<std::string> args = with_paths("clips", paths);
  if (!ai_on) args.push_back("--no-api");
  append(args, clip_length_args(ask.length, settings.clip_style.length));
  // Clamped rather than refused: 0 asks for 1 clip and 50 asks for 30.
  if (ask.count) push(args, {"--count", std::to_string(std::clamp<uint32_t>(*ask.count, 1, 30))});
  if (ask.no_people) args.push_back("--no-people");
  if (ask.more) args.push_back("--more");
  // Kind, focus and the look-for text are passed only with AI help on; without it they are dropped
  // silently and the find still runs.
  if (ai_on) {
    append(args, kind_args(ask.kind));
    append(args, focus_args(FocusJob::Clips, ask.focus));
    // Trimmed before it is cut, so leading blanks don't use up the 300 characters and a text of
    // blanks adds no argument.
    std::string look_for = ask.look_for ? first_chars(trim(*ask.look_for), kLookForChars) : "";
    if (!look_for.empty()) push(args, {"--look-for", look_for});
  }
  append(args, source_range_args(ask.from_s, ask.to_s));
  if (settings.tighten_clips) args.push_back("--tighten");
  return args;
}

ClipStyle resolve_clip_style(const Settings& settings, const RenderClipsArgs& args) {
  // Later layers win: the brand kit, then the project's own style, then this request's format and
  // captions. With captions set in the kit and a valid style in the request, the request's is
  // used. A value that isn't known is ignored and the layer below stands.
  ClipStyle style = resolve_brand_kit(settings, args.kit);
  if (args.file_hash) {
    auto own = settings.project_styles.find(*args.file_hash);
    if (own != settings.project_styles.end()) {
      const ProjectStyle& project = own->second;
      if (project.hook) style.hook = *project.hook;
      if (project.hook_place && one_of(*project.hook_place, {"top", "middle", "bottom"})) {
        style.hook_place = *project.hook_place;
      }
      if (project.broll) style.broll = *project.broll;
      if (project.punch_ins) style.punch_ins = *project.punch_ins;
    }
  }
  if (args.format && words().shapes.has(*args.format)) style.format = *args.format;
  if (args.captions && is_caption_style(*args.captions)) style.captions = *args.captions;
  return style;
}

std::vector<std::string> build_clip_render_args(const ClipStyle& style, bool ai_on) {
  std::vector<std::string> args;
  append(args, shape_args(style.format));
  push_allowed_arg(args, "--frame", style.frame, {"follow", "centre", "fit"}, "follow");
  // Every caption style but "none", which is the only one not burned in.
  if (is_burned_caption_style(style.captions)) push(args, {"--captions", style.captions});
  append(args, highlight_args(style.highlight));
  // The end card and its words, asked for only with a logo file (as every make does).
  const std::vector<std::string> end_card =
      style.brand ? end_card_args(style) : std::vector<std::string>{};
  // The first two entries of the end card go here and the rest after the logo arguments. The min
  // keeps both ranges valid for an empty list: six entries split into two and four, none into two
  // empty ranges.
  args.insert(args.end(), end_card.begin(), end_card.begin() + std::min<size_t>(2, end_card.size()));
  append(args, caption_args(style));
  if (style.hook) {
    args.push_back("--hook");
    if (style.hook_place == "middle") push(args, {"--hook-place", "middle"});
  }
  if (style.punch_ins) args.push_back("--punch-ins");
  if (style.editor_files) args.push_back("--editor-files");
  if (style.broll) args.push_back("--broll");
  if (style.brand) {
    if (style.progress_bar) args.push_back("--progress-bar");
    append(args, logo_args(style));
  }
  args.insert(args.end(), end_card.begin() + std::min<size_t>(2, end_card.size()), end_card.end());
  if (ai_on) {
    push_allowed_arg(args, "--language", style.language, {"en", "es", "fr", "de", "pt", "ja"}, "");
  }
  return args;
}

std::vector<std::string> build_save_clips_args(const RenderClipsArgs& args,
                                               const Settings& settings, bool ai_on, bool premake) {
  std::vector<std::string> list = with_paths("save-clips", args.paths);
  std::string only = joined_ranks(args.ranks);
  if (!only.empty()) push(list, {"--only", only});
  append(list, quality_and_sound_args(settings.advanced));
  append(list, build_clip_render_args(resolve_clip_style(settings, args), ai_on));
  // Everything above is the same for both forms. Only a real save names the project folder and
  // asks to use clips made ahead.
  if (premake) {
    list.push_back("--premake");
  } else {
    list.push_back("--project-folder");
    append(list, project_name_args(settings, args.file_hash));
    list.push_back("--use-premade");
  }
  return list;
}

std::vector<std::string> build_recut_args(const RecutArgs& args) {
  std::vector<std::string> list = {"recut", std::to_string(args.run_id)};
  // Without a look, the settings aren't loaded and the list is just the run's id.
  if (args.look) {
    push(list,
         {"--look", build_look_json(resolve_brand_kit(load_settings(), args.kit), *args.look)});
  }
  return list;
}

namespace {

// The project whose clips file a find of these videos writes: the video's, or the reel's of
// several. None when a video can't be read (the engine then says why).
std::optional<std::string> project_of_videos(const std::vector<std::string>& paths) {
  std::vector<std::string> hashes;
  try {
    for (const std::string& path : paths) hashes.push_back(file_hash(path, open_video(path)));
  } catch (const CommandError&) {
    return std::nullopt;
  }
  // One video is its own project; several are known by an identity derived from all their hashes,
  // so every one of them must be readable.
  return hashes.size() == 1 ? hashes[0] : reel_identity(hashes);
}

}  // namespace

RunOutcome find_clips(CallContext& call, const FindClipsArgs& args) {
  check_sources(args.paths, kNothingToFindClipsIn);
  // Loaded once and used for both the arguments and the AI check, so the two can't disagree about
  // the settings.
  Settings settings = load_settings();
  // The project's deletion stops the find, which would write its clips file back.
  return run_job(call,
                 build_find_clips_args(args.paths, args.ask.value_or(ClipAsk{}), settings,
                                       ai_help_on(call.app, settings)),
                 JobKind::Foreground, nullptr, project_of_videos(args.paths));
}

RunOutcome clip_previews(CallContext& call, const std::vector<std::string>& paths) {
  check_sources(paths, kNothingToPreview);
  return run_job(call, with_paths("clip-previews", paths), JobKind::Yieldable);
}

RunOutcome save_clips(CallContext& call, const RenderClipsArgs& args) {
  check_sources(args.paths, kNothingToSave);
  // Before the settings name the project's folder.
  const ProjectHold held = hold_folder_of(call, args.file_hash);
  Settings settings = load_settings();
  return run_job(call, build_save_clips_args(args, settings, ai_help_on(call.app, settings), false),
                 JobKind::Foreground, &held);
}

RunOutcome premake_clips(CallContext& call, const RenderClipsArgs& args) {
  check_sources(args.paths, kNothingToMakeAhead);
  // Without ranks the list would carry no --only to say which clips to make, so the request is
  // refused. Both refusals come before any job is started.
  if (args.ranks.empty()) throw CommandError(kNothingToMakeAhead);
  Settings settings = load_settings();
  if (!settings.make_ahead) throw CommandError(kMakeAheadOff);
  return run_job(call, build_save_clips_args(args, settings, ai_help_on(call.app, settings), true),
                 JobKind::Background);
}

RunOutcome recut(CallContext& call, const RecutArgs& args) {
  // The engine reads the run's cut path before it renders and writes it back after.
  const ProjectHold held = hold_folder_of_run(call, args.run_id);
  return run_job(call, build_recut_args(args), JobKind::Foreground, &held);
}

}  // namespace tovu
