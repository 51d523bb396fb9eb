/*
 * Turns a request and the stored settings into the argument list for the engine's process
 * subcommand. build_pipeline_args first settles the values that several sources compete for,
 * namely shape, captions, featuring and transcription, and then appends the flags in a fixed
 * order. Optional values that are blank or out of range are left out rather than reported. The
 * helpers before it write numbers as text and build the range and project name arguments.
 */
#include "run/pipeline_command.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "lib/text.hpp"
#include "run/arg_list.hpp"
#include "settings/settings_file.hpp"

namespace tovu {

namespace {

bool present(const std::optional<std::string>& text) {
  return text && !is_blank(*text);
}

std::string three_decimals(double value) {
  char buf[64];
  // Negative zero passes a >= 0 test, so it is replaced here to print 0.000 and not -0.000.
  std::snprintf(buf, sizeof buf, "%.3f", value == 0 ? 0.0 : value);
  return buf;
}

std::string joined_ids(const std::vector<int64_t>& ids) {
  std::string text;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) text += ',';
    text += std::to_string(ids[i]);
  }
  return text;
}

}  // namespace

std::string shortest_decimal(double value) {
  if (value == 0) value = 0.0;  // no "-0"
  // Fixed notation spells out every zero, so a double near either end of its range takes over 300
  // characters.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  // The fewest digits that read back as the same double: 0.25 gives "0.25" and 2.0 gives "2".
  return std::string(buf, end);
}

bool is_featuring_mode(std::string_view word) {
  return word == "mostly" || word == "only";
}

std::vector<std::string> source_range_args(std::optional<double> start_s,
                                           std::optional<double> end_s) {
  std::vector<std::string> args;
  // Each end is judged alone: a start of -1 with an end of 12.5 gives just --to 12.500.
  auto usable = [](std::optional<double> v) { return v && std::isfinite(*v) && *v >= 0; };
  if (usable(start_s)) push(args, {"--from", three_decimals(*start_s)});
  if (usable(end_s)) push(args, {"--to", three_decimals(*end_s)});
  return args;
}

std::vector<std::string> project_name_args(const Settings& settings,
                                           const std::optional<std::string>& file_hash) {
  if (!file_hash) return {};
  auto entry = settings.project_names.find(*file_hash);
  if (entry == settings.project_names.end() || is_blank(entry->second.folder)) return {};
  return {"--project-name", entry->second.folder};
}

std::vector<std::string> project_name_args(const std::optional<std::string>& file_hash) {
  if (!file_hash) return {};
  // The settings are loaded only once there is a hash to look up.
  return project_name_args(load_settings(), file_hash);
}

std::vector<std::string> build_pipeline_args(const PipelineArgs& a, const Settings& settings) {
  const Advanced& advanced = settings.advanced;

  // The look wins over the argument, and the argument over the setting.
  std::string format = advanced.format;
  // A word that is not a known shape is passed over, leaving the choice made before it.
  if (a.format && words().shapes.has(*a.format)) format = *a.format;
  if (a.look && words().shapes.has(a.look->shape)) format = a.look->shape;
  bool burn_captions = advanced.captions;
  // A look decides captions both ways, so it can also turn off what the settings turned on.
  if (a.look) burn_captions = is_burned_caption_style(a.look->captions);
  std::string featuring = a.featuring ? trim(*a.featuring) : "";
  // The setting can soften the request but not tighten it: "only" under a "mostly" setting becomes
  // "mostly", while "mostly" under "only" stays.
  if (a.featuring && *a.featuring == "only" && advanced.featuring == "mostly") {
    featuring = "mostly";
  }
  // Three outcomes: burned captions force transcription whatever the setting says, and preset
  // "auto" without any of these reasons passes neither flag.
  std::optional<std::string> transcribe;
  if (settings.transcribe || burn_captions || a.preset == "speech") {
    transcribe = "--transcribe";
  } else if (a.preset != "auto") {
    transcribe = "--no-transcribe";
  }

  std::vector<std::string> args = {"process"};
  append(args, a.paths);
  args.push_back("--project-folder");
  append(args, project_name_args(settings, a.file_hash));
  push(args, {"--no-draft", "--duration", a.duration, "--prefer", a.preset, "--stills",
              std::to_string(a.stills)});
  if (present(a.pace)) push(args, {"--pace", *a.pace});
  if (present(a.joins)) push(args, {"--joins", trim(*a.joins)});
  if (!a.use_api) args.push_back("--no-api");
  if (present(a.look_for)) push(args, {"--look-for", trim(*a.look_for)});
  append(args, focus_args(FocusJob::Process, a.focus));
  if (a.fast) args.push_back("--fast");
  if (a.no_cut) args.push_back("--no-cut");
  if (present(a.at)) push(args, {"--at", *a.at});
  if (a.only_manual) args.push_back("--only-manual");
  // Ids and a valid mode go together or not at all, and --mark depends on both. Ids 3 and 7 give
  // --targets 3,7.
  bool featured = a.targets && !a.targets->empty() && is_featuring_mode(featuring);
  if (featured) push(args, {"--targets", joined_ids(*a.targets), "--featuring", featuring});
  if (featured && a.mark) args.push_back("--mark");
  if (a.no_people) args.push_back("--no-people");
  append(args, source_range_args(a.from_s, a.to_s));
  if (!settings.hwaccel) args.push_back("--no-hwaccel");
  // A copy carries the chosen shape to output_format_args, since the settings are const and hold
  // their own.
  Advanced picture = advanced;
  picture.format = format;
  append(args, output_format_args(picture));
  if (advanced.picky == "relaxed") push(args, {"--floor", "0.35"});
  if (advanced.picky == "picky") push(args, {"--floor", "0.55"});
  const std::pair<const char*, std::optional<double>> timings[] = {
      {"--lead-in", advanced.lead_in},
      {"--lead-out", advanced.lead_out},
      {"--fade-length", advanced.fade_length}};
  for (const auto& [flag, value] : timings) {
    // Out-of-range timings are dropped, not clamped: 5 is passed on, 6 gives no flag.
    if (value && std::isfinite(*value) && *value >= 0 && *value <= 5) {
      push(args, {flag, shortest_decimal(*value)});
    }
  }
  if (burn_captions) args.push_back("--burn-captions");
  if (!advanced.vary) args.push_back("--no-vary");
  // Without a cut, the kit and look arguments are skipped, though the look's shape and captions
  // have already taken effect above.
  if (!a.no_cut) {
    ClipStyle style = resolve_brand_kit(settings, a.kit);
    append(args, build_kit_args(style, a.brand, burn_captions));
    if (a.look) push(args, {"--look", build_look_json(style, *a.look)});
  }
  if (transcribe) args.push_back(*transcribe);
  if (present(a.name)) push(args, {"--name", *a.name});
  args.push_back(a.premake ? "--premake" : "--use-premade");
  return args;
}

}  // namespace tovu
