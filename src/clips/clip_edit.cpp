/*
 * Changes one clip inside a video's clip list, a JSON document that is read, edited and written
 * back in a single locked cycle. Values from outside first pass through the shaping functions,
 * which drop or clamp what breaks a rule, so that only well-formed plans, music and cut words are
 * stored. An edit finds its clip by its bounds, applies the independent parts, then settles title,
 * cut words and bounds against the place recorded under `found`. Posts use the same cycle but
 * touch only the posting plan, and can find their clip by its saved file when the bounds have
 * changed.
 */
#include "clips/clip_edit.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "clips/clip_list.hpp"
#include "command/command.hpp"
#include "lib/text.hpp"
#include "lib/timestamp.hpp"
#include "run/arg_list.hpp"

namespace tovu {

namespace {

// Seconds a bound may move outward from where the clip was found, on either side.
constexpr double kReach = 20;
constexpr double kShortest = 3;
constexpr size_t kTitleChars = 120;
constexpr size_t kCaptionChars = 3000;
constexpr size_t kSaidChars = 600;

bool is_platform(std::string_view name) {
  return one_of(name, {"tiktok", "shorts", "reels", "facebook", "linkedin", "x"});
}

// Checks length and characters only and parses nothing: "tomorrow" fails for its 8 characters, and
// a space or a slash fails at any length.
bool is_posting_time(const std::string& when) {
  if (when.size() < 10 || when.size() > 25) return false;
  return std::all_of(when.begin(), when.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == ':' || c == '+' || c == '.';
  });
}

// A level from 0 to 150, rounded half away from zero; the fallback for anything else.
int64_t level(const Json& object, const char* key, int64_t fallback) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return fallback;
  double value = it->get<double>();
  if (!std::isfinite(value)) return fallback;
  // A number out of range is clamped rather than replaced: 180 gives 150 and -5 gives 0, while the
  // text "80" gives the fallback.
  return static_cast<int64_t>(std::round(std::clamp(value, 0.0, 150.0)));
}

std::optional<double> number_at(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// Transcript pieces that continue the word before them, so said_between adds no space: "don" and
// "'t" give "don't".
bool glued(const std::string& text) {
  return text.rfind("-", 0) == 0 || text.rfind("'", 0) == 0 || text.rfind("\u2019", 0) == 0;
}

}  // namespace

Json shaped_post(const Json& value) {
  Json readable = value;
  // Both spellings of the key are read; cover_s wins when the value has both.
  if (readable.is_object() && readable.contains("coverS") && !readable.contains("cover_s")) {
    readable["cover_s"] = readable["coverS"];
  }
  Post post = try_read_record<Post>(readable).value_or(Post{});
  Json to = Json::array();
  for (const auto& name : post.to) {
    if (is_platform(name) && (to.empty() || to.back() != name)) to.push_back(name);
  }
  Json text = Json::object();
  for (const auto& [name, caption] : post.text) {
    if (is_platform(name) || name == "all") text[name] = first_chars(caption, kCaptionChars);
  }
  Json posted = Json::object();
  for (const auto& [name, note] : post.posted) {
    if (is_platform(name)) posted[name] = note;
  }
  Json when = post.when && is_posting_time(*post.when) ? Json(*post.when) : Json(nullptr);
  Json cover =
      post.cover_s && std::isfinite(*post.cover_s) && *post.cover_s >= 0 && *post.cover_s <= 600
          ? Json(*post.cover_s)
          : Json(nullptr);
  // All six keys are written even when empty, because merged_post looks them up in const values,
  // where asking for a missing key is undefined behaviour.
  return Json{{"to", to},         {"text", text},      {"when", when},
              {"posted", posted}, {"skip", post.skip}, {"cover_s", cover}};
}

Json merged_post(const Json* stored, const Json& base, const Json& post) {
  // All three plans are shaped before they are compared, so a key left out and a key holding its
  // empty value count as the same, and neither looks like a change.
  Json merged = shaped_post(stored ? *stored : Json(nullptr));
  const Json from = shaped_post(base);
  const Json to = shaped_post(post);
  for (const char* key : {"to", "when", "skip", "cover_s"}) {
    if (from[key] != to[key]) merged[key] = to[key];
  }
  for (const char* key : {"text", "posted"}) {
    Json& now = merged[key];
    for (const auto& was : from[key].items()) {
      auto kept = now.find(was.key());
      // A caption or note taken away by the change is erased only if the stored one still equals
      // the one in `base`. With "a" in `base`, none in `post` and "b" stored meanwhile, "b" stays.
      if (!to[key].contains(was.key()) && kept != now.end() && *kept == was.value()) {
        now.erase(kept);
      }
    }
    // Only entries that are new or differ from `base` are written. A note stored meanwhile that is
    // in neither `base` nor `post` is reached by neither loop and survives.
    for (const auto& wanted : to[key].items()) {
      auto was = from[key].find(wanted.key());
      if (was == from[key].end() || *was != wanted.value()) now[wanted.key()] = wanted.value();
    }
  }
  return merged;
}

Json plan_with_post(const Json* plan, const std::string& target, const std::string& time) {
  // A stored plan keeps its own `to` list even when the target is not in it; only a plan started
  // here lists the target.
  Json shaped = shaped_post(plan && plan->is_object() ? *plan : Json{{"to", Json::array({target})}});
  shaped["posted"][target] = time;
  return shaped;
}

std::optional<std::string> post_note_of(const Json* plan, const std::string& target) {
  if (!plan || !plan->is_object()) return std::nullopt;
  // Read through shaped_post, so a note under an unknown platform counts as no note.
  const Json posted = shaped_post(*plan)["posted"];
  auto note = posted.find(target);
  if (note == posted.end() || !note->is_string()) return std::nullopt;
  return note->get<std::string>();
}

Json plan_without_post(const Json& plan, const std::string& target, const std::string& time,
                       const std::optional<std::string>& before) {
  // An empty optional never equals a time, so a plan without a note for the target comes back
  // unchanged too, as does one noting a later post.
  if (post_note_of(&plan, target) != time) return plan;
  Json shaped = shaped_post(plan);
  if (before) {
    shaped["posted"][target] = *before;
  } else {
    shaped["posted"].erase(target);
  }
  return shaped;
}

Json shaped_music(const Json& value) {
  if (!value.is_object()) return nullptr;
  Json track = nullptr;
  auto t = value.find("track");
  if (t != value.end() && t->is_string()) {
    const std::string& id = t->get_ref<const std::string&>();
    bool known = id.rfind("tovu/", 0) == 0 || id.rfind("mine/", 0) == 0;
    // An id that fails these checks leaves the track null but does not end the function: the
    // levels may still be worth storing.
    if (known && char_count(id) >= 5 && id.find("..") == std::string::npos) track = id;
  }
  Json parts = Json::array();
  auto listed = value.find("parts");
  // Walking the fixed names rather than the given list puts the parts in order and drops repeats
  // and unknown names: ["ending", "opening", "ending"] gives opening, ending.
  for (const char* part : {"opening", "middle", "ending"}) {
    if (listed == value.end() || !listed->is_array()) break;
    if (std::find(listed->begin(), listed->end(), Json(part)) != listed->end())
      parts.push_back(part);
  }
  if (parts.empty()) parts = {"opening", "middle", "ending"};
  int64_t voice = level(value, "voice", 100);
  int64_t music = level(value, "music", 35);
  auto duck = value.find("duck");
  bool ducked = duck != value.end() && duck->is_boolean() ? duck->get<bool>() : true;
  // Without a track, only a changed voice level is worth keeping: voice 80 is stored with a null
  // track, while voice 100 gives null, whatever the music level says.
  if (track.is_null() && voice == 100) return nullptr;
  return Json{
      {"track", track}, {"parts", parts}, {"voice", voice}, {"music", music}, {"duck", ducked}};
}

std::vector<Span> shaped_cut_words(const std::vector<Span>& pairs) {
  std::vector<Span> kept;
  for (const auto& p : pairs) {
    if (std::isfinite(p.start) && p.start >= 0 && std::isfinite(p.end) && p.start < p.end) {
      kept.push_back({round2(p.start), round2(p.end)});
    }
  }
  // The merge below compares each pair with the last merged one only, which works only on pairs
  // sorted by start.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Span& a, const Span& b) { return a.start < b.start; });
  std::vector<Span> merged;
  for (const auto& p : kept) {
    if (!merged.empty() && p.start <= merged.back().end + kClipTolerance) {
      // The larger end is kept because a pair may lie inside the one before: 1 to 5 and 2 to 3
      // give 1 to 5, not 1 to 3.
      merged.back().end = std::max(merged.back().end, p.end);
    } else {
      merged.push_back(p);
    }
  }
  return merged;
}

std::string said_between(const Json& words, double start, double end) {
  std::string said;
  // Each word is an array of start, end and text; entries of another form are passed over.
  for (const auto& w : words) {
    if (!w.is_array() || w.size() < 3 || !w[0].is_number() || !w[1].is_number() ||
        !w[2].is_string()) {
      continue;
    }
    // Both comparisons are strict, so a word that ends exactly at `start` or begins exactly at
    // `end` is left out.
    if (!(w[0].get<double>() < end && w[1].get<double>() > start)) continue;
    std::string text = trim(w[2].get_ref<const std::string&>());
    if (text.empty()) continue;
    if (!said.empty() && !glued(text)) said += ' ';
    said += text;
  }
  // One character fewer is kept to make room for the ellipsis, so the result is 600 characters at
  // most.
  if (char_count(said) > kSaidChars) said = first_chars(said, kSaidChars - 1) + "\u2026";
  return said;
}

void apply_clip_edit(Json& document, double start_s, double end_s, const ClipEdit& edit,
                     const std::string& now) {
  std::optional<double> duration = document_duration(document);
  std::vector<double> joins = document.is_object()
                                  ? collect_join_times(document.value("joins", Json()))
                                  : std::vector<double>{};
  // Both errors are thrown before the first change, so a refused edit leaves the document as it
  // was.
  if (!document.is_object() || !document.contains("clips") || !document["clips"].is_array()) {
    throw CommandError(kClipListUnreadable);
  }
  Json* found_clip = find_clip(document, start_s, end_s);
  if (!found_clip) throw CommandError(kClipGone);
  Json& clip = *found_clip;

  // Keeping a clip and changing its posting plan do not set edited_at, unlike the other parts of
  // an edit.
  if (edit.kept) clip["kept"] = *edit.kept;
  if (edit.post) {
    auto stored = clip.find("post");
    Json plan = edit.post_base
                    ? merged_post(stored == clip.end() ? nullptr : &*stored, *edit.post_base, *edit.post)
                    : shaped_post(*edit.post);
    clip["post"] = std::move(plan);
  }
  if (edit.music) {
    Json music = shaped_music(*edit.music);
    if (music.is_null()) {
      clip.erase("music");
    } else {
      clip["music"] = std::move(music);
    }
    clip["edited_at"] = now;
  }
  if (edit.broll_use && clip.contains("broll") && clip["broll"].is_array()) {
    Json& broll = clip["broll"];
    // Flags pair with entries by position: extra flags are ignored, and entries beyond the last
    // flag keep what they have.
    size_t n = std::min(broll.size(), edit.broll_use->size());
    // An entry that is not an object cannot carry a flag and is left as it is.
    for (size_t i = 0; i < n; ++i) {
      if (broll[i].is_object()) broll[i]["use"] = (*edit.broll_use)[i];
    }
    clip["edited_at"] = now;
  }
  // The parts handled above end here, so they neither record `found` nor move the bounds.
  if (!edit.start_s && !edit.end_s && !edit.title && !edit.cut_words && !edit.reset) return;

  // Recorded at the first edit of bounds, title or cut words, before any of them changes, and not
  // overwritten later: this is what a reset returns to and what the reach is measured from.
  if (!clip.contains("found") || clip["found"].is_null()) {
    clip["found"] = {{"start_s", clip.value("start_s", Json())},
                     {"end_s", clip.value("end_s", Json())},
                     {"title", clip.value("title", Json())}};
  }
  const Json found = clip["found"];  // a copy: adding keys to the clip moves its members
  double found_start = number_at(found, "start_s").value_or(start_s);
  double found_end = number_at(found, "end_s").value_or(end_s);
  double base_start = start_s, base_end = end_s;
  // Done before cut words, title and bounds are applied, so values sent along with a reset are
  // laid over the found ones.
  if (edit.reset) {
    clip["title"] = found.is_object() ? found.value("title", Json()) : Json(nullptr);
    clip.erase("cut_words");
    base_start = found_start;
    base_end = found_end;
  }
  if (edit.cut_words) {
    std::vector<Span> words = shaped_cut_words(*edit.cut_words);
    if (words.empty()) {
      clip.erase("cut_words");
    } else {
      Json list = Json::array();
      for (const auto& w : words) list.push_back({w.start, w.end});
      clip["cut_words"] = std::move(list);
    }
  }
  if (edit.title) {
    std::string title = collapse_white_space(*edit.title, kTitleChars);
    clip["title"] = title.empty() ? Json(nullptr) : Json(title);
  }

  double start = edit.start_s && std::isfinite(*edit.start_s) ? *edit.start_s : base_start;
  double end = edit.end_s && std::isfinite(*edit.end_s) ? *edit.end_s : base_end;
  // The joins nearest the middle of the found clip fence it in, so an edit can't stretch it across
  // a join. Found at 100 to 130 (middle 115) with joins at 90 and 140, reach alone allows 80 to
  // 150 and the fences narrow that to 90 to 140.
  double middle = (found_start + found_end) / 2;
  double lower_fence = 0;
  double upper_fence = duration.value_or(std::numeric_limits<double>::infinity());
  for (double j : joins) {
    if (j <= middle) lower_fence = std::max(lower_fence, j);
    if (j > middle) upper_fence = std::min(upper_fence, j);
  }
  double lower = std::max(found_start - kReach, lower_fence);
  double upper = std::min(found_end + kReach, upper_fence);
  // Found bounds outside what the joins and duration allow leave the bounds as they were.
  if (lower <= upper) {
    start = std::clamp(start, lower, upper);
    end = std::clamp(end, lower, upper);
    // When only the start was given, the start gives way: 128 against an end of 130 becomes 127.
    // Otherwise the end moves out, which also settles a start placed after its end. Neither passes
    // the limits above.
    if (end - start < kShortest) {
      if (edit.start_s && !edit.end_s) {
        start = std::max(end - kShortest, lower);
      } else {
        end = std::min(start + kShortest, upper);
      }
    }
    start = round2(start);
    end = round2(end);
    clip["start_s"] = start;
    clip["end_s"] = end;
    // Compared with the bounds the caller named the clip by, so an edit that leaves them in place
    // keeps the translations and the spoken text.
    bool moved =
        std::abs(start - start_s) >= kClipTolerance || std::abs(end - end_s) >= kClipTolerance;
    if (moved) {
      clip.erase("translations");
      auto words = clip.find("words");
      // Without a word list there is nothing to rebuild the text from, so the old text stays.
      if (words != clip.end() && words->is_array() && !words->empty()) {
        clip["said"] = said_between(*words, start, end);
      }
    }
  }
  clip["edited_at"] = now;
}

ClipsView edit_clip(const EditClipArgs& args) {
  return edit_clip_list(args.file_hash, [&](Json& document) {
    apply_clip_edit(document, args.start_s, args.end_s, args.edit, now_utc_text());
  });
}

Json* find_posted_clip(Json& document, double start_s, double end_s, const std::string& path) {
  // Bounds are tried first; the path decides only when no clip has them. The answer points into
  // `document` and is good only while its clip list isn't restructured.
  if (Json* clip = find_clip(document, start_s, end_s)) return clip;
  if (path.empty() || !document.is_object()) return nullptr;
  auto clips = document.find("clips");
  if (clips == document.end() || !clips->is_array()) return nullptr;
  for (auto& clip : *clips) {
    if (!clip.is_object()) continue;
    auto saved = clip.find("saved");
    if (saved == clip.end() || !saved->is_object()) continue;
    auto made = saved->find("path");
    if (made != saved->end() && made->is_string() && made->get_ref<const std::string&>() == path) {
      return &clip;
    }
  }
  return nullptr;
}

void check_clip_for_post(const std::string& file_hash, double start_s, double end_s,
                         const std::string& path) {
  // Only reads. The clip may change before the post is done, so note_clip_post looks it up again
  // inside its own cycle.
  Json document = read_clip_list(clip_list_path(file_hash));
  if (!find_posted_clip(document, start_s, end_s, path)) throw CommandError(kClipGone);
}

namespace {

// The locked cycle on the posting plan of the clip a post went out for.
void edit_posted_clip_plan(const std::string& file_hash, double start_s, double end_s,
                           const std::string& path, const std::function<void(Json& clip)>& change) {
  edit_clip_list(file_hash, [&](Json& document) {
    if (!document.is_object() || !document.contains("clips") || !document["clips"].is_array()) {
      throw CommandError(kClipListUnreadable);
    }
    Json* clip = find_posted_clip(document, start_s, end_s, path);
    if (!clip) throw CommandError(kClipGone);
    change(*clip);
  });
}

}  // namespace

std::optional<std::string> note_clip_post(const std::string& file_hash, double start_s,
                                          double end_s, const std::string& path,
                                          const std::string& target, const std::string& time) {
  std::optional<std::string> before;
  edit_posted_clip_plan(file_hash, start_s, end_s, path, [&](Json& clip) {
    auto plan = clip.find("post");
    const Json* stored = plan == clip.end() ? nullptr : &*plan;
    // Must come before the next line, which writes over the plan that `stored` points at.
    before = post_note_of(stored, target);
    clip["post"] = plan_with_post(stored, target, time);
  });
  return before;
}

void take_back_clip_post(const std::string& file_hash, double start_s, double end_s,
                         const std::string& path, const std::string& target,
                         const std::string& time, const std::optional<std::string>& before) {
  edit_posted_clip_plan(file_hash, start_s, end_s, path, [&](Json& clip) {
    auto plan = clip.find("post");
    // A clip whose plan has gone since is left without one.
    if (plan != clip.end()) *plan = plan_without_post(*plan, target, time, before);
  });
}

}  // namespace tovu
