// Finding clips: what a clips job was asked for, the candidate windows of the asked length,
// the ones picked, who picked them, and the clips file written with them.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "clip_steps.hpp"
#include "commands.hpp"
#include "knobs.hpp"
#include "output.hpp"
#include "people.hpp"

namespace tovu::standin {

namespace {

// Whether a person of the scenario stands at least 0.095 high in over a fifth of the frames.
bool has_people(const Source& s, int64_t start_ms, int64_t end_ms) {
  auto subjects = people_scenario(s.hash, s.duration_ms);
  int frames = 0, with = 0;
  // One look every half second, in member time: a 15 s span gives 30 looks.
  for (int64_t t = start_ms; t < end_ms; t += 500) {
    ++frames;
    bool seen = false;
    for (const auto& subject : subjects) {
      // Skips subjects marked self, those that are not a person, and those not on screen at this
      // moment.
      if (subject.self || subject.cls != "person" || t < subject.start_ms || t > subject.end_ms)
        continue;
      Box b = subject.at(t);
      seen = seen || b[3] - b[1] >= 0.095;
    }
    with += seen ? 1 : 0;
  }
  // Strictly more than a fifth, in whole numbers: of 30 looks, 6 are not enough and 7 are. An
  // empty span has no people.
  return frames > 0 && with * 5 > frames;
}

// Up to five words joined by spaces, with the first byte in upper case. No words give an empty
// title, which the check below keeps from being indexed; the cast is needed because toupper is
// undefined for negative char values.
std::string title_from(const std::vector<Word>& words) {
  std::string title;
  for (size_t i = 0; i < words.size() && i < 5; ++i)
    title += (title.empty() ? "" : " ") + words[i].text;
  if (!title.empty())
    title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
  return title;
}

}  // namespace

ClipsAsk read_clips_ask(const Args& args) {
  ClipsAsk ask;
  ask.ai = ai_available(args.has("no-api"));
  ask.length = args.value("length").value_or("30s");
  ask.count = std::clamp(args.integer("count").value_or(8), 1LL, 30LL);
  // Out of range is an error, not a silent correction, so a returned ask holds a count from 1 to
  // 30, and 8 when none was given.
  if (args.has("count") && (*args.integer("count") < 1 || *args.integer("count") > 30)) {
    throw UsageError("--count runs from 1 to 30");
  }
  ask.kind = args.value("kind").value_or("");
  ask.focus = args.value("focus").value_or("");
  return ask;
}

// The footage probed, with its reel recorded.
Footage probe_recorded(sql::Database& db, const Args& args) {
  progress("probe");
  Footage footage = open_footage_recorded(db, args.positional);
  progress_fraction("probe", 1.0, {{"file_hash", footage.hash}});
  return footage;
}

std::vector<Word> transcribe(const Footage& footage, const std::vector<Analysis>& analyses) {
  progress("listen", {{"message", "transcribing"}});
  std::vector<Word> words = all_words(footage, analyses);
  progress_fraction("listen", 1.0, {{"message", "transcribing"}});
  return words;
}

// Every window of the three lengths of the asked band, by the second, inside the fence.
std::vector<Window> candidate_clips(const Footage& footage, const std::vector<Analysis>& analyses,
                                    const std::string& length, const Args& args) {
  // Clip lengths by band, kept within 3 s to a quarter of the footage.
  double lo = 15, hi = 30;
  if (length == "60s" || length == "medium") lo = 30, hi = 60;
  if (length == "90s" || length == "long") lo = 45, hi = 90;
  // 80 s of footage caps the lengths at 20 s, so the 15 to 30 s band becomes 15 to 20. The floor
  // of 3 s also keeps the bounds of the clamps below in order. With 40 s both ends become 10 s and
  // the same windows appear three times; pick_clips drops the copies of a taken one as clashes.
  double cap = std::max(3.0, footage.total_s / 4);
  lo = std::clamp(lo, 3.0, cap);
  hi = std::clamp(hi, 3.0, cap);
  std::optional<double> from_s = args.number("from"), to_s = args.number("to");
  // An open side becomes 0 or the largest integer, so the test in the loop needs no special case
  // for a missing fence.
  int64_t fence_from = from_s ? static_cast<int64_t>(std::llround(*from_s * 1000)) : 0;
  int64_t fence_to = to_s ? static_cast<int64_t>(std::llround(*to_s * 1000)) : INT64_MAX;

  std::vector<Window> candidates;
  for (size_t m = 0; m < footage.members.size(); ++m) {
    const Source& s = footage.members[m];
    for (double len : {lo, (lo + hi) / 2, hi}) {
      auto len_ms = static_cast<int64_t>(std::llround(len * 1000));
      // Starts fall on whole seconds of the member, not of the reel, and a window stays inside one
      // member, so no clip crosses a join. A member shorter than the length gives none.
      for (int64_t start = 0; start + len_ms <= s.duration_ms; start += 1000) {
        int64_t reel_start = s.offset_ms + start;
        if (reel_start < fence_from || reel_start + len_ms > fence_to) continue;
        candidates.push_back(
            Window{m, start, start + len_ms, span_features(analyses[m], start, start + len_ms)});
      }
    }
  }
  return candidates;
}

// The kind sets the base weights, but weights_for lets the focuses funny, reactions and quiet
// replace them.
Weights clip_weights(const ClipsAsk& ask) {
  return weights_for(ask.kind == "sport"                                  ? "action"
                     : (ask.kind == "podcast" || ask.kind == "interview") ? "speech"
                                                                          : "balanced",
                     ask.focus);
}

// Goes greedily from the best score down, so the candidates must have been through score_windows;
// with equal scores their given order decides. The indices returned point into candidates, which
// must stay unchanged while they are used.
ClipPicks pick_clips(const std::vector<Window>& candidates, const Footage& footage,
                     const Args& args, long long count) {
  // With --more, clips already in the file block their stretches, so that a new search finds other
  // moments.
  std::optional<Json> existing = args.has("more") ? read_clips(footage.hash) : std::nullopt;
  struct Taken {
    double start, end;
  };
  std::vector<Taken> taken;
  if (existing) {
    for (const auto& clip : (*existing)["clips"]) {
      taken.push_back({number_of(clip, "start_s", 0), number_of(clip, "end_s", 0)});
    }
  }
  ClipPicks picks;
  for (size_t i : by_score(candidates)) {
    const Window& w = candidates[i];
    double start = w.reel_start_s(footage), end = w.reel_end_s(footage);
    bool clash = false;
    // Spans that only touch do not clash: 10 to 40 s and 40 to 70 s can both be taken.
    for (const auto& t : taken) clash = clash || (start < t.end && t.start < end);
    if (clash) continue;
    // A window refused for its people is not added to taken, so a lower-scored window overlapping
    // it may still be picked.
    if (args.has("no-people") && has_people(footage.members[w.member], w.start_ms, w.end_ms))
      continue;
    if (picks.picked.size() < static_cast<size_t>(count)) {
      picks.picked.push_back(i);
      taken.push_back({start, end});
    } else if (picks.maybe.size() < 5) {
      // Once the count is full, up to five more become near misses. They block their stretches
      // too, so they overlap neither the picks nor one another.
      picks.maybe.push_back(i);
      taken.push_back({start, end});
    }
  }
  // Picks go into reel order; the near misses stay in order of score.
  std::sort(picks.picked.begin(), picks.picked.end(), [&](size_t a, size_t b) {
    return candidates[a].reel_start_s(footage) < candidates[b].reel_start_s(footage);
  });
  return picks;
}

namespace {

// A picked window as the clips file keeps a clip.
Json clip_json(const Window& w, const Footage& footage, const std::vector<Word>& words,
               const ClipsAsk& ask) {
  const Source& s = footage.members[w.member];
  // Rounded first, so the words inside are chosen by the same times that the file stores.
  double start = round2(w.reel_start_s(footage)), end = round2(w.reel_end_s(footage));
  auto inside = words_between(words, start, end);
  Json clip = Json::object();
  clip["start_s"] = start;
  clip["end_s"] = end;
  // loudest_ms is member time, so the offset is added: 60000 and 12350 give 72.35 s.
  clip["hook_s"] = round2(static_cast<double>(s.offset_ms + w.f.loudest_ms) / 1000);
  clip["type"] = ask.kind.empty() ? "moment" : ask.kind;
  // A title needs both the AI and at least one word inside the clip; otherwise it is null.
  clip["title"] = ask.ai && !inside.empty() ? Json(title_from(inside)) : Json(nullptr);
  // Speech is tested first, so a clip with both talk and motion is described by its talk.
  clip["reason"] = w.f.speech >= 0.3    ? "Lively talk with a clear high point"
                   : w.f.motion >= 0.05 ? "Plenty happening on screen"
                                        : "A calm, steady stretch";
  clip["score"] = w.score;
  // Capped at 1: a score of 0.95 with speech 0.8 would otherwise reach 1.03. Flow below falls as
  // residual motion grows, from 1 at none to 0 at 0.2 and above.
  double hook = round4(std::min(1.0, w.score + 0.1 * w.f.speech));
  clip["parts"] = {{"hook", hook},
                   {"flow", round4(1 - std::min(1.0, w.f.residual * 5))},
                   {"payoff", round4(w.score)},
                   {"stands_alone", round4(0.5 + 0.5 * w.f.speech)}};
  // Stored words reach 20 s past both ends, while said and pauses cover the clip alone.
  clip["words"] = words_json(words_between(words, start - 20, end + 20));
  clip["said"] = said_of(inside);
  clip["pauses"] = pauses_of(inside);
  clip["cut_words"] = Json::array();
  clip["kept"] = false;
  clip["mine"] = false;
  clip["new"] = true;
  return clip;
}

}  // namespace

// The picked clips, told to the app as found with the near misses; gives the clips.
Json announce_picks(const ClipPicks& picks, const std::vector<Window>& candidates,
                    const Footage& footage, const std::vector<Word>& words, const ClipsAsk& ask) {
  Json clips = Json::array();
  Json found = Json::array(), maybe_json = Json::array();
  for (size_t i : picks.picked) {
    Json clip = clip_json(candidates[i], footage, words, ask);
    // Copies the fields before the move below, which leaves clip without its contents.
    found.push_back(
        {{"title", clip["title"]}, {"start_s", clip["start_s"]}, {"end_s", clip["end_s"]}});
    clips.push_back(std::move(clip));
  }
  for (size_t i : picks.maybe) {
    const Window& w = candidates[i];
    maybe_json.push_back({{"title", nullptr},
                          {"start_s", round2(w.reel_start_s(footage))},
                          {"end_s", round2(w.reel_end_s(footage))}});
  }
  progress("pick", {{"found", found}, {"maybe", maybe_json}});
  return clips;
}

// Who chose the clips: the AI, or the local picker and why; "from" "action" when the picked
// clips hold little talk.
Json chosen_by_json(const Args& args, const ClipsAsk& ask, const ClipPicks& picks,
                    const std::vector<Window>& candidates) {
  Json chosen_by = Json::object();
  if (ask.ai && !knobs().ai_detail) {
    chosen_by = {{"picker", "ai"}, {"model", "standin"}, {"cost_usd", 0}};
  } else {
    Json detail = nullptr;
    // The knob's text comes first, even when the AI is available. Under --no-api the detail stays
    // null, since going without the AI was asked for.
    if (knobs().ai_detail) {
      detail = *knobs().ai_detail;
    } else if (!args.has("no-api")) {
      detail = "no AI key set";
    }
    chosen_by = {{"picker", "local"}, {"model", nullptr}, {"cost_usd", 0}, {"detail", detail}};
  }
  double speech_sum = 0;
  for (size_t i : picks.picked) speech_sum += candidates[i].f.speech;
  // Set after the assignments above, which replace the whole object. The empty check avoids
  // dividing by zero picks.
  if (!picks.picked.empty() && speech_sum / static_cast<double>(picks.picked.size()) < 0.1)
    chosen_by["from"] = "action";
  return chosen_by;
}

// Options that were not given are written as null, so the keys are the same for every search.
Json asked_json(const Args& args, const ClipsAsk& ask) {
  return {{"count", ask.count},
          {"more", args.has("more")},
          {"look_for", args.value("look-for") ? Json(*args.value("look-for")) : Json(nullptr)},
          {"kind", ask.kind.empty() ? Json(nullptr) : Json(ask.kind)},
          {"focus", ask.focus.empty() ? Json(nullptr) : Json(ask.focus)},
          {"length", ask.length}};
}

// Writes the clips file: with --more the clips the app holds now stay, in their places, no
// longer new; read them under the file's lock right before the write, since the app edits
// the file meanwhile.
void write_found_clips(const Footage& footage, const Args& args, const Json& clips,
                       const Json& chosen_by, const Json& asked) {
  Json joins = Json::array();
  // Starts at the second member, because a join is where a later member begins: offsets 0, 60000
  // and 150000 give 60 and 150.
  for (size_t i = 1; i < footage.members.size(); ++i) {
    joins.push_back(static_cast<double>(footage.members[i].offset_ms) / 1000);
  }
  Json sources = Json::array();
  for (const auto& m : footage.members) sources.push_back(m.path);

  FileLock lock = lock_clips(footage.hash);
  // With --more the document starts from the file's current content, so keys not set below
  // survive; without it the old clips are dropped. What pick_clips read earlier served only to
  // avoid overlaps and may be out of date by now.
  Json doc = Json::object();
  if (args.has("more")) {
    if (auto now = read_clips(footage.hash)) doc = *now;
  }
  Json all = Json::array();
  if (doc.contains("clips")) {
    for (auto clip : doc["clips"]) {
      // Entries that are not objects can't take the key and are passed on as they are.
      if (clip.is_object()) clip["new"] = false;
      all.push_back(clip);
    }
  }
  // New clips follow the old ones, so after --more the list as a whole need not be in reel order.
  for (const auto& clip : clips) all.push_back(clip);
  doc["file_hash"] = footage.hash;
  doc["sources"] = sources;
  doc["duration_s"] = footage.total_s;
  doc["made_at"] = now_text();
  doc["joins"] = joins;
  // After --more, asked and chosen_by describe the latest search only, though the clips come from
  // several.
  doc["asked"] = asked;
  doc["chosen_by"] = chosen_by;
  doc["clips"] = all;
  write_clips(footage.hash, doc);
}

}  // namespace tovu::standin
