/*
 * Asks the engine for suggestions about a clip and waits for its answer within the call. Each
 * request checks its arguments, runs one engine subcommand, and takes the first JSON line of the
 * output as the reply, which must hold a list under an expected key. Opening lines and b-roll
 * ideas are then tidied and written into the matching clip through edit_clip_list; stock pictures
 * are only returned, not stored. The clips file is locked only for that last step, not while the
 * engine runs, so the clip may have gone by then and is looked up afresh.
 */
#include "clips/clip_replies.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "clips/clips_file.hpp"
#include "lib/digest.hpp"
#include "lib/child_process.hpp"
#include "lib/paths.hpp"
#include "lib/text.hpp"
#include "lib/timestamp.hpp"
#include "run/engine_flags.hpp"
#include "run/engine_commands.hpp"
#include "run/engine_location.hpp"
#include "run/pipeline_command.hpp"
#include "settings/keys.hpp"
#include "settings/settings_file.hpp"

namespace tovu {

namespace {

constexpr size_t kLinesKept = 3;
constexpr size_t kLineChars = 120;
constexpr size_t kIdeasKept = 3;
constexpr size_t kIdeaChars = 80;
constexpr size_t kShotsAsked = 12;
constexpr size_t kShotChars = 100;

// The engine's standard output for these arguments, waited for without a time limit.
std::string collect_engine_output(App& app, const std::vector<std::string>& args) {
  auto engine = locate_engine(app);
  if (!engine) throw CommandError(kEngineMissing);
  try {
    return run_to_end(child_spec_for(build_engine_command(app, *engine, args))).out;
  } catch (const ChildError& e) {
    // Callers then meet one kind of failure, CommandError, whether the engine is missing or its
    // process fails.
    throw CommandError(e.what());
  }
}

// The subcommand, the paths, then the clip's bounds.
std::vector<std::string> clip_reply_args(const char* subcommand, const ClipSuggestArgs& args) {
  std::vector<std::string> list = with_paths(subcommand, args.paths);
  list.insert(list.end(),
              {"--start", shortest_decimal(args.start_s), "--end", shortest_decimal(args.end_s)});
  return list;
}

// The reply when it is an object with a list under `key`; none otherwise.
std::optional<Json> reply_with_list(const std::string& output, const char* key) {
  // Callers index the reply by `key` straight away and rely on the list having been checked here.
  auto reply = first_json_line(output);
  if (!reply || !reply->is_object()) return std::nullopt;
  auto list = reply->find(key);
  if (list == reply->end() || !list->is_array()) return std::nullopt;
  return reply;
}

// The sentences of a reply's `detail`: the engine's two known ones, then any other text.
struct DetailSentences {
  const char* no_words;
  const char* no_key;
  const char* other;  // followed by the text and "."
};

// Fails with the sentence for the reply's `detail` text, when it has one.
void refuse_on_detail(const Json& reply, const DetailSentences& sentences) {
  // A reply without a text `detail` passes. Callers get here only after reply_with_list succeeds,
  // so a refusal needs its list as well, even an empty one; without it the caller's general
  // sentence is shown instead. An unknown text such as "over limit" becomes "No lines this time:
  // over limit." for suggest_hooks.
  auto detail = reply.find("detail");
  if (detail == reply.end() || !detail->is_string()) return;
  const std::string& text = detail->get_ref<const std::string&>();
  if (text == "no words in this clip") throw CommandError(sentences.no_words);
  if (text == "no AI key") throw CommandError(sentences.no_key);
  throw CommandError(sentences.other + text + ".");
}

std::string two_decimals(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", value);
  return buf;
}

}  // namespace

ClipsView store_clip_hooks(const std::string& file_hash, double start_s, double end_s,
                           const std::vector<std::string>& lines) {
  return edit_clip_list(file_hash, [&](Json& document) {
    Json tidy = Json::array();
    for (const auto& line : lines) {
      std::string text = collapse_white_space(line, kLineChars);
      // Blank lines don't use up a place: of five lines with the second blank, the first, third
      // and fourth are kept.
      if (!text.empty() && tidy.size() < kLinesKept) tidy.push_back(text);
    }
    // Refusing here, before the clip is touched, keeps an empty answer from wiping the titles
    // stored earlier.
    if (tidy.empty()) throw CommandError(kNoLine);
    Json* clip = find_clip(document, start_s, end_s);
    if (!clip) throw CommandError(kClipGone);
    // A title that already has text is left alone. The first line fills in only for a missing,
    // blank or non-text title, and it stays in `other_titles` too.
    auto title = clip->find("title");
    if (title == clip->end() || !title->is_string() || is_blank(title->get<std::string>())) {
      (*clip)["title"] = tidy[0];
    }
    (*clip)["other_titles"] = tidy;
    (*clip)["edited_at"] = now_utc_text();
  });
}

Json parse_broll_ideas(const Json& shots) {
  Json ideas = Json::array();
  if (!shots.is_array()) return ideas;
  for (const auto& shot : shots) {
    // The limit counts ideas that could be read, so a malformed shot at the front doesn't cost a
    // later one its place.
    if (ideas.size() >= kIdeasKept) break;
    auto idea = try_read_record<BrollIdea>(shot);  // an object, or the list of its fields
    if (!idea) continue;
    ideas.push_back({{"at_s", round2(idea->at_s)},
                     {"end_s", round2(idea->end_s)},
                     {"what", first_chars(idea->what, kIdeaChars)},
                     {"words", first_chars(idea->words, kIdeaChars)},
                     {"use", idea->use}});
  }
  return ideas;
}

ClipsView store_clip_broll(const std::string& file_hash, double start_s, double end_s,
                           const Json& shots) {
  return edit_clip_list(file_hash, [&](Json& document) {
    // Unlike the opening lines, an empty result is not refused here: it replaces the clip's
    // earlier ideas with an empty list.
    Json ideas = parse_broll_ideas(shots);
    Json* clip = find_clip(document, start_s, end_s);
    if (!clip) throw CommandError(kClipGone);
    (*clip)["broll"] = std::move(ideas);
    (*clip)["edited_at"] = now_utc_text();
  });
}

std::vector<std::string> build_broll_looks_args(const BrollLooksArgs& args) {
  std::vector<std::string> list = {"broll-looks", "--hash=" + args.file_hash,
                                   broll_shape_arg(args.shape)};
  // Shots past the twelfth are dropped from the end, so those sent keep the positions by which the
  // looks are matched to them.
  for (size_t i = 0; i < args.shots.size() && i < kShotsAsked; ++i) {
    const BrollAsk& shot = args.shots[i];
    // std::clamp would let NaN through, so non-finite lengths are caught first and become 1
    // second; even infinity gives 1, not 60.
    double seconds = std::isfinite(shot.seconds) ? std::clamp(shot.seconds, 1.0, 60.0) : 1.0;
    // The parts are use, seconds and description: a used shot of 0.4 seconds showing "a harbour at
    // dawn" gives "--shot=1::1.00::a harbour at dawn".
    list.push_back("--shot=" + std::string(shot.use ? "1" : "0") + "::" + two_decimals(seconds) +
                   "::" + first_chars(trim(shot.what), kShotChars));
  }
  return list;
}

ClipsView suggest_hooks(CallContext& call, const ClipSuggestArgs& args) {
  check_sources(args.paths, kNothingToWriteFrom);
  if (!load_settings().use_api) {
    throw CommandError("Tovu's lines need AI help on. Turn it on in Settings.");
  }
  std::string output = collect_engine_output(call.app, clip_reply_args("hook-lines", args));
  auto reply = reply_with_list(output, "lines");
  if (!reply) throw CommandError(kNoLine);
  refuse_on_detail(*reply,
                   {"This clip has no words to write a line from.",
                    "Tovu's lines need AI on, with a key or a pass.", "No lines this time: "});
  std::vector<std::string> lines;
  // Elements that aren't text are passed over; if none are left, store_clip_hooks refuses the
  // empty list.
  for (const auto& line : (*reply)["lines"]) {
    if (line.is_string()) lines.push_back(line.get<std::string>());
  }
  return store_clip_hooks(args.file_hash, args.start_s, args.end_s, lines);
}

ClipsView suggest_broll(CallContext& call, const ClipSuggestArgs& args) {
  check_sources(args.paths, kNothingToSuggestFrom);
  if (!load_settings().use_api) {
    throw CommandError("Suggesting shots needs AI help on. Turn it on in Settings.");
  }
  std::string output = collect_engine_output(call.app, clip_reply_args("broll-ideas", args));
  auto reply = reply_with_list(output, "shots");
  if (!reply) throw CommandError(kNoIdeas);
  refuse_on_detail(*reply,
                   {"This clip has no words to suggest shots for.",
                    "Suggesting shots needs AI on, with a key or a pass.", "No ideas this time: "});
  return store_clip_broll(args.file_hash, args.start_s, args.end_s, (*reply)["shots"]);
}

BrollLooks broll_looks(CallContext& call, const BrollLooksArgs& args) {
  if (!is_file_hash(args.file_hash)) throw CommandError(kUnknownVideo);
  if (args.shots.empty()) return {};
  // With nothing in the stock environment the answer is an empty set of looks, not an error, and
  // the engine isn't started.
  if (build_stock_env(credential_store(call.app)).empty()) return {};
  auto reply =
      reply_with_list(collect_engine_output(call.app, build_broll_looks_args(args)), "looks");
  if (!reply) throw CommandError(kNoPictures);
  return read_record<BrollLooks>(*reply);  // an object with a list under `looks` reads
}

}  // namespace tovu
