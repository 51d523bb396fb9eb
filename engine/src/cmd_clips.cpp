// Clips: clips (finding short clips into the clips file), clip-previews (posters and words)
// and save-clips (rendering clips into the project's Clips folder, or ahead into the cache).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <memory>

#include "analysis.hpp"
#include "commands.hpp"
#include "db.hpp"
#include "files.hpp"
#include "knobs.hpp"
#include "lib/digest.hpp"
#include "lib/files.hpp"
#include "lib/opened_folder.hpp"
#include "lib/text.hpp"
#include "lib/written_file.hpp"
#include "look.hpp"
#include "media.hpp"
#include "output.hpp"
#include "people.hpp"
#include "proc.hpp"
#include "project.hpp"
#include "render.hpp"
#include "words.hpp"

namespace tovu::standin {
namespace {

using SortedJson = nlohmann::json;  // keys in byte order, as the clips file keeps them

fs::path clips_path(const std::string& hash) {
  return work_dir() / "clips" / (hash + ".json");
}

std::optional<Json> read_clips(const std::string& hash) {
  auto text = read_file_text(clips_path(hash));
  if (!text) return std::nullopt;
  Json doc = Json::parse(*text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  if (!doc.contains("clips") || !doc["clips"].is_array()) doc["clips"] = Json::array();
  return doc;
}

void write_clips(const std::string& hash, const Json& doc) {
  fs::path path = clips_path(hash);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  SortedJson sorted = SortedJson::parse(doc.dump(-1, ' ', false, Json::error_handler_t::replace));
  write_file_atomic(path, sorted.dump(2, ' ', false, SortedJson::error_handler_t::replace));
}

// The clips file's advisory lock, which the app takes for its own edits: held from the read
// of the file to its rewrite, so neither side's change is lost.
FileLock lock_clips(const std::string& hash) {
  fs::path path = clips_path(hash);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::string error;
  auto lock = FileLock::acquire(lock_path_for(path), error);
  if (!lock) throw JobError{1, "Tovu couldn't lock its list of clips (" + error + ")."};
  return std::move(*lock);
}

// The clip of a document at these bounds (within 5 ms), as the app finds one.
Json* find_clip(Json& doc, double start_s, double end_s) {
  if (!doc.contains("clips") || !doc["clips"].is_array()) return nullptr;
  for (auto& clip : doc["clips"]) {
    if (!clip.is_object() || !clip.contains("start_s") || !clip.contains("end_s")) continue;
    if (!clip["start_s"].is_number() || !clip["end_s"].is_number()) continue;
    if (std::abs(clip["start_s"].get<double>() - start_s) < 0.005 &&
        std::abs(clip["end_s"].get<double>() - end_s) < 0.005) {
      return &clip;
    }
  }
  return nullptr;
}

double number_of(const Json& object, const char* key, double fallback) {
  return object.is_object() && object.contains(key) && object[key].is_number()
             ? object[key].get<double>()
             : fallback;
}

std::vector<Analysis> analyse_all(const Footage& footage) {
  std::vector<Analysis> analyses;
  for (size_t i = 0; i < footage.members.size(); ++i) {
    const Source& s = footage.members[i];
    auto cached = load_cached_analysis(s.hash, false);
    if (!cached) {
      double share = 1.0 / static_cast<double>(footage.members.size());
      cached = analyse_source(s, false, [&](double f) {
        progress_fraction("analyse", (static_cast<double>(i) + f) * share);
      });
      save_analysis(s.hash, false, *cached);
    }
    analyses.push_back(*cached);
  }
  progress_fraction("analyse", 1.0);
  return analyses;
}

std::vector<Word> all_words(const Footage& footage, const std::vector<Analysis>& analyses) {
  std::vector<Word> words;
  for (size_t i = 0; i < footage.members.size(); ++i) {
    auto member = placeholder_words(footage.members[i], analyses[i]);
    words.insert(words.end(), member.begin(), member.end());
  }
  return words;
}

Json words_json(const std::vector<Word>& words) {
  Json out = Json::array();
  for (const auto& w : words) out.push_back(Json::array({w.start_s, w.end_s, w.text}));
  return out;
}

std::string said_of(const std::vector<Word>& words) {
  return utf8_prefix(join_words(words), 600);
}

Json pauses_of(const std::vector<Word>& words) {
  Json pauses = Json::array();
  for (size_t i = 1; i < words.size(); ++i) {
    if (words[i].start_s - words[i - 1].end_s > 0.6) {
      pauses.push_back(Json::array({words[i - 1].end_s, words[i].start_s}));
    }
  }
  return pauses;
}

// Whether a person of the scenario stands at least 0.095 high in over a fifth of the frames.
bool has_people(const Source& s, int64_t start_ms, int64_t end_ms) {
  auto subjects = people_scenario(s.hash, s.duration_ms);
  int frames = 0, with = 0;
  for (int64_t t = start_ms; t < end_ms; t += 500) {
    ++frames;
    bool seen = false;
    for (const auto& subject : subjects) {
      if (subject.self || subject.cls != "person" || t < subject.start_ms || t > subject.end_ms)
        continue;
      Box b = subject.at(t);
      seen = seen || b[3] - b[1] >= 0.095;
    }
    with += seen ? 1 : 0;
  }
  return frames > 0 && with * 5 > frames;
}

// The horizontal centre of the largest person at a time, else the middle.
double person_cx(const Source& s, int64_t t_ms) {
  double best_area = 0, cx = 0.5;
  for (const auto& subject : people_scenario(s.hash, s.duration_ms)) {
    if (subject.self || subject.cls != "person" || t_ms < subject.start_ms || t_ms > subject.end_ms)
      continue;
    Box b = subject.at(t_ms);
    double area = (b[2] - b[0]) * (b[3] - b[1]);
    if (area > best_area) best_area = area, cx = (b[0] + b[2]) / 2;
  }
  return round4(cx);
}

// The member that holds a reel time, with the member-local milliseconds.
std::pair<const Source*, int64_t> member_at(const Footage& footage, double reel_s) {
  auto t = static_cast<int64_t>(std::llround(std::max(0.0, reel_s) * 1000));
  const Source* chosen = &footage.members.front();
  for (const auto& m : footage.members) {
    if (m.offset_ms <= t) chosen = &m;
  }
  return {chosen, std::clamp<int64_t>(t - chosen->offset_ms, 0, chosen->duration_ms)};
}

std::string title_from(const std::vector<Word>& words) {
  std::string title;
  for (size_t i = 0; i < words.size() && i < 5; ++i)
    title += (title.empty() ? "" : " ") + words[i].text;
  if (!title.empty())
    title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
  return title;
}

}  // namespace

namespace {

// What a clips job was asked for.
struct ClipsAsk {
  bool ai = false;
  std::string length;
  long long count = 8;
  std::string kind;
  std::string focus;
};

ClipsAsk read_clips_ask(const Args& args) {
  ClipsAsk ask;
  ask.ai = ai_available(args.has("no-api"));
  ask.length = args.value("length").value_or("30s");
  ask.count = std::clamp(args.integer("count").value_or(8), 1LL, 30LL);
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
  double cap = std::max(3.0, footage.total_s / 4);
  lo = std::clamp(lo, 3.0, cap);
  hi = std::clamp(hi, 3.0, cap);
  std::optional<double> from_s = args.number("from"), to_s = args.number("to");
  int64_t fence_from = from_s ? static_cast<int64_t>(std::llround(*from_s * 1000)) : 0;
  int64_t fence_to = to_s ? static_cast<int64_t>(std::llround(*to_s * 1000)) : INT64_MAX;

  std::vector<Window> candidates;
  for (size_t m = 0; m < footage.members.size(); ++m) {
    const Source& s = footage.members[m];
    for (double len : {lo, (lo + hi) / 2, hi}) {
      auto len_ms = static_cast<int64_t>(std::llround(len * 1000));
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

Weights clip_weights(const ClipsAsk& ask) {
  return weights_for(ask.kind == "sport"                                  ? "action"
                     : (ask.kind == "podcast" || ask.kind == "interview") ? "speech"
                                                                          : "balanced",
                     ask.focus);
}

// The best candidates that clash with no clip kept (with --more) nor with each other: the
// picked ones in reel order, and up to five more that nearly made it.
struct ClipPicks {
  std::vector<size_t> picked, maybe;
};

ClipPicks pick_clips(const std::vector<Window>& candidates, const Footage& footage,
                     const Args& args, long long count) {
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
    for (const auto& t : taken) clash = clash || (start < t.end && t.start < end);
    if (clash) continue;
    if (args.has("no-people") && has_people(footage.members[w.member], w.start_ms, w.end_ms))
      continue;
    if (picks.picked.size() < static_cast<size_t>(count)) {
      picks.picked.push_back(i);
      taken.push_back({start, end});
    } else if (picks.maybe.size() < 5) {
      picks.maybe.push_back(i);
      taken.push_back({start, end});
    }
  }
  std::sort(picks.picked.begin(), picks.picked.end(), [&](size_t a, size_t b) {
    return candidates[a].reel_start_s(footage) < candidates[b].reel_start_s(footage);
  });
  return picks;
}

// A picked window as the clips file keeps a clip.
Json clip_json(const Window& w, const Footage& footage, const std::vector<Word>& words,
               const ClipsAsk& ask) {
  const Source& s = footage.members[w.member];
  double start = round2(w.reel_start_s(footage)), end = round2(w.reel_end_s(footage));
  auto inside = words_between(words, start, end);
  Json clip = Json::object();
  clip["start_s"] = start;
  clip["end_s"] = end;
  clip["hook_s"] = round2(static_cast<double>(s.offset_ms + w.f.loudest_ms) / 1000);
  clip["type"] = ask.kind.empty() ? "moment" : ask.kind;
  clip["title"] = ask.ai && !inside.empty() ? Json(title_from(inside)) : Json(nullptr);
  clip["reason"] = w.f.speech >= 0.3    ? "Lively talk with a clear high point"
                   : w.f.motion >= 0.05 ? "Plenty happening on screen"
                                        : "A calm, steady stretch";
  clip["score"] = w.score;
  double hook = round4(std::min(1.0, w.score + 0.1 * w.f.speech));
  clip["parts"] = {{"hook", hook},
                   {"flow", round4(1 - std::min(1.0, w.f.residual * 5))},
                   {"payoff", round4(w.score)},
                   {"stands_alone", round4(0.5 + 0.5 * w.f.speech)}};
  clip["words"] = words_json(words_between(words, start - 20, end + 20));
  clip["said"] = said_of(inside);
  clip["pauses"] = pauses_of(inside);
  clip["cut_words"] = Json::array();
  clip["kept"] = false;
  clip["mine"] = false;
  clip["new"] = true;
  return clip;
}

// The picked clips, told to the app as found with the near misses; gives the clips.
Json announce_picks(const ClipPicks& picks, const std::vector<Window>& candidates,
                    const Footage& footage, const std::vector<Word>& words, const ClipsAsk& ask) {
  Json clips = Json::array();
  Json found = Json::array(), maybe_json = Json::array();
  for (size_t i : picks.picked) {
    Json clip = clip_json(candidates[i], footage, words, ask);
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
    if (knobs().ai_detail) {
      detail = *knobs().ai_detail;
    } else if (!args.has("no-api")) {
      detail = "no AI key set";
    }
    chosen_by = {{"picker", "local"}, {"model", nullptr}, {"cost_usd", 0}, {"detail", detail}};
  }
  double speech_sum = 0;
  for (size_t i : picks.picked) speech_sum += candidates[i].f.speech;
  if (!picks.picked.empty() && speech_sum / static_cast<double>(picks.picked.size()) < 0.1)
    chosen_by["from"] = "action";
  return chosen_by;
}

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
  for (size_t i = 1; i < footage.members.size(); ++i) {
    joins.push_back(static_cast<double>(footage.members[i].offset_ms) / 1000);
  }
  Json sources = Json::array();
  for (const auto& m : footage.members) sources.push_back(m.path);

  FileLock lock = lock_clips(footage.hash);
  Json doc = Json::object();
  if (args.has("more")) {
    if (auto now = read_clips(footage.hash)) doc = *now;
  }
  Json all = Json::array();
  if (doc.contains("clips")) {
    for (auto clip : doc["clips"]) {
      if (clip.is_object()) clip["new"] = false;
      all.push_back(clip);
    }
  }
  for (const auto& clip : clips) all.push_back(clip);
  doc["file_hash"] = footage.hash;
  doc["sources"] = sources;
  doc["duration_s"] = footage.total_s;
  doc["made_at"] = now_text();
  doc["joins"] = joins;
  doc["asked"] = asked;
  doc["chosen_by"] = chosen_by;
  doc["clips"] = all;
  write_clips(footage.hash, doc);
}

}  // namespace

int run_clips(const Args& args) {
  const ClipsAsk ask = read_clips_ask(args);
  sql::Database db = open_engine_db();
  Footage footage = probe_recorded(db, args);
  std::vector<Analysis> analyses = analyse_all(footage);
  std::vector<Word> words = transcribe(footage, analyses);

  std::vector<Window> candidates = candidate_clips(footage, analyses, ask.length, args);
  score_windows(candidates, footage, clip_weights(ask));
  const ClipPicks picks = pick_clips(candidates, footage, args, ask.count);
  const Json clips = announce_picks(picks, candidates, footage, words, ask);

  write_found_clips(footage, args, clips, chosen_by_json(args, ask, picks, candidates),
                    asked_json(args, ask));
  log_line("clips: " + std::to_string(clips.size()) + " found");
  progress("done", {{"added", clips.size()}, {"without_people", args.has("no-people")}});
  return 0;
}

int run_clip_previews(const Args& args) {
  sql::Database db = open_engine_db();
  Footage footage = open_footage(args.positional);
  auto doc = read_clips(footage.hash);
  if (!doc) {
    progress("done");
    return 0;
  }
  std::vector<Analysis> analyses;
  std::vector<Word> words;
  bool have_words = false;
  fs::path posters = work_dir() / "media" / footage.hash / "posters";
  struct Job {
    double start_s, end_s, hook_s;
    bool needs_poster, needs_words;
  };
  std::vector<Job> jobs;
  for (const auto& clip : (*doc)["clips"]) {
    if (!clip.is_object() || !clip.contains("start_s") || !clip.contains("end_s")) continue;
    double start = number_of(clip, "start_s", 0), end = number_of(clip, "end_s", 0);
    const Json poster = clip.value("poster", Json());
    std::error_code ec;
    bool needs_poster = !poster.is_object() || !poster.value("looked", false) ||
                        !poster.contains("path") || !poster["path"].is_string() ||
                        !fs::is_regular_file(poster["path"].get<std::string>(), ec);
    bool needs_words =
        !clip.contains("words") || !clip["words"].is_array() || clip["words"].empty();
    if (needs_poster || needs_words) {
      jobs.push_back(
          {start, end, number_of(clip, "hook_s", (start + end) / 2), needs_poster, needs_words});
    }
  }
  // Every poster in one ffmpeg run, then each clip's record, re-reading the file right before
  // each write: the app may change it meanwhile.
  std::vector<StillShot> shots;
  std::vector<std::unique_ptr<PartialFile>> files;
  std::vector<Json> posters_made(jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) {
    const Job& job = jobs[i];
    if (!job.needs_poster) continue;
    auto [member, local_ms] = member_at(footage, job.hook_s);
    auto name = std::to_string(std::llround(job.start_s * 1000)) + "-" +
                std::to_string(std::llround(job.end_s * 1000)) + ".jpg";
    files.push_back(std::make_unique<PartialFile>(posters / name));
    shots.push_back(
        StillShot{member->input, static_cast<double>(local_ms) / 1000, files.back().get()});
    posters_made[i] = {{"path", (posters / name).string()},
                       {"cx", person_cx(*member, local_ms)},
                       {"looked", true}};
  }
  if (!shots.empty()) {
    progress_fraction("previews", 0.0);
    // Each picture stands alone: a clip whose picture cannot be had is left without one.
    const std::vector<bool> made =
        render_stills(shots, 320, work_folder_sentence(kClipPicturesNotMade));
    if (std::find(made.begin(), made.end(), true) == made.end())
      throw JobError{1, std::string(kClipPicturesNotMade) + "."};
    for (size_t n = 0, i = 0; i < jobs.size(); ++i) {
      if (!jobs[i].needs_poster) continue;
      if (made[n]) {
        files[n]->commit();
      } else {
        posters_made[i] = nullptr;
      }
      ++n;
    }
  }
  for (size_t i = 0; i < jobs.size(); ++i) {
    const Job& job = jobs[i];
    if (job.needs_words && !have_words) {
      analyses = analyse_all(footage);
      words = all_words(footage, analyses);
      have_words = true;
    }
    FileLock lock = lock_clips(footage.hash);
    auto now = read_clips(footage.hash);
    if (!now) break;
    Json* clip = find_clip(*now, job.start_s, job.end_s);
    if (clip) {
      if (!posters_made[i].is_null()) (*clip)["poster"] = posters_made[i];
      if (job.needs_words) {
        (*clip)["words"] = words_json(words_between(words, job.start_s - 20, job.end_s + 20));
        if (!clip->contains("said") || !(*clip)["said"].is_string() ||
            (*clip)["said"].get<std::string>().empty()) {
          (*clip)["said"] = said_of(words_between(words, job.start_s, job.end_s));
        }
      }
      write_clips(footage.hash, *now);
    }
    progress_fraction("previews", static_cast<double>(i + 1) / static_cast<double>(jobs.size()));
  }
  progress("done");
  return 0;
}

namespace {

std::string mm_ss(double seconds) {
  auto s = static_cast<long long>(std::floor(std::max(0.0, seconds)));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld-%02lld", s / 60, s % 60);
  return buf;
}

std::string editor_xml(const std::string& name, const std::vector<RenderPart>& parts) {
  auto escape = [](const std::string& text) {
    std::string out;
    for (char c : text) {
      switch (c) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '"':
          out += "&quot;";
          break;
        default:
          out += c;
      }
    }
    return out;
  };
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xmeml version=\"5\">\n  <sequence>\n";
  xml += "    <name>" + escape(name) + "</name>\n    <rate><timebase>30</timebase></rate>\n";
  xml += "    <media><video><track>\n";
  double at = 0;
  for (const auto& p : parts) {
    auto frames = [](double s) { return std::to_string(std::llround(s * 30)); };
    xml += "      <clipitem>\n        <file><pathurl>file://" + escape(p.source) +
           "</pathurl></file>\n        <in>" + frames(p.start_s) + "</in><out>" + frames(p.end_s) +
           "</out>\n        <start>" + frames(at) + "</start><end>" +
           frames(at + p.end_s - p.start_s) + "</end>\n      </clipitem>\n";
    at += p.end_s - p.start_s;
  }
  xml += "    </track></video></media>\n  </sequence>\n</xmeml>\n";
  return xml;
}

}  // namespace

namespace {

// The positions in the list of the clips to save: those --only names by rank, else the kept.
std::vector<size_t> clips_to_save(const Json& list, const std::vector<long long>& only) {
  std::vector<size_t> positions;
  if (!only.empty()) {
    for (long long rank : only) {
      if (rank < 1 || static_cast<size_t>(rank) > list.size()) {
        throw JobError{kExitMissing, "That clip isn't in the list any more. Find clips again."};
      }
      positions.push_back(static_cast<size_t>(rank - 1));
    }
  } else {
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].is_object() && list[i].value("kept", false)) positions.push_back(i);
    }
  }
  return positions;
}

// What every clip of one save-clips job shares.
struct ClipSaving {
  ClipSaving(const Args& a, const Footage& f) : args(a), footage(f) {}
  const Args& args;
  const Footage& footage;
  bool premake = false;
  RenderLook base;
  std::string captions;
  std::optional<HeldFolder> project;  // held open; none when made ahead
  std::optional<HeldFolder> clips;    // its Clips folder, made when first written to
  const HeldFolder& clips_dir() {
    if (!clips) clips = own_folder_or_fail(*project, "Clips");
    return *clips;
  }
  fs::path premade_dir;
  std::vector<Word> words;  // only with captions
  size_t total = 0;         // clips to save
};

// The clip's range minus the words cut out of it.
std::vector<std::pair<double, double>> kept_ranges(const Json& clip, double start, double end) {
  std::vector<std::pair<double, double>> keep = {{start, end}};
  if (!clip.contains("cut_words") || !clip["cut_words"].is_array()) return keep;
  for (const auto& cut : clip["cut_words"]) {
    if (!cut.is_array() || cut.size() != 2 || !cut[0].is_number() || !cut[1].is_number()) continue;
    double a = cut[0].get<double>(), b = cut[1].get<double>();
    std::vector<std::pair<double, double>> next;
    for (auto [s, e] : keep) {
      if (b <= s || a >= e) {
        next.push_back({s, e});
        continue;
      }
      if (a > s) next.push_back({s, a});
      if (b < e) next.push_back({b, e});
    }
    keep = next;
  }
  return keep;
}

// The job's look with the clip's own music and, with --hook, its title as the hook.
RenderLook clip_look(const ClipSaving& job, const Json& clip) {
  RenderLook look = job.base;
  if (clip.contains("music")) apply_music(look, clip["music"]);
  if (job.args.has("hook") && clip.contains("title") && clip["title"].is_string()) {
    look.hook_text = clip["title"].get<std::string>();
    look.hook_place = job.args.value("hook-place").value_or("top");
  }
  return look;
}

// The parts to render for the kept ranges, with the words said in them on the clip's time.
struct ClipParts {
  std::vector<RenderPart> parts;
  std::vector<Word> words;
};

ClipParts clip_parts(const ClipSaving& job, const Json& clip,
                     const std::vector<std::pair<double, double>>& keep) {
  double cx = 0.5;
  if (clip.contains("poster") && clip["poster"].is_object())
    cx = number_of(clip["poster"], "cx", 0.5);
  ClipParts out;
  double at = 0;
  for (auto [s, e] : keep) {
    // A range of a reel may run on into the next video: one part per video it touches.
    for (const Source& member : job.footage.members) {
      double offset = static_cast<double>(member.offset_ms) / 1000;
      double from = std::max(s, offset), to = std::min(e, offset + member.probe.duration_s);
      if (to - from < 0.1) continue;
      out.parts.push_back(RenderPart{member.input, from - offset, to - offset,
                                     member.probe.sound_over(from - offset, to - offset),
                                     member.probe.display_width,
                                     member.probe.display_height, cx});
      for (auto w : words_between(job.words, from, to)) {
        w.start_s += at - from;
        w.end_s += at - from;
        out.words.push_back(w);
      }
      at += to - from;
    }
  }
  return out;
}

// What a picture or a song a render reads holds now: a file changed under the same name since
// a clip was made ahead with it makes another key. Empty for no file, or one that can't be read.
std::string content_key(const std::string& path) {
  if (path.empty()) return "";
  try {
    return hash_video_file(fs::path(path));
  } catch (const FileHashError&) {
    return "";
  }
}

// Where a clip made ahead lies, keyed by its bounds, cut words, the render flags, its music, and
// what the logo and the music files hold.
fs::path premade_clip_path(const ClipSaving& job, const Json& clip, double start, double end,
                           const RenderLook& look) {
  const RenderLook& base = job.base;
  Blake2b16 key_hash;
  key_hash.update(to_compact(Json::array(
      {start, end, clip.value("cut_words", Json::array()), clip.value("music", Json()), base.format,
       base.frame, base.quality, base.sound, base.bar, base.logo, base.logo_corner, base.logo_size,
       base.end_card, base.end_text, job.captions, look.hook_text, look.hook_place})));
  key_hash.update(to_compact(Json::array(
      {content_key(look.logo), content_key(look.music ? look.music->string() : ""),
       base.caption_size, base.caption_place, base.highlight})));
  return job.premade_dir / (key_hash.hex_digest() + ".mp4");
}

// Whether another clip of the list records `path` as its video, captions or editor file.
bool recorded_by_another_clip(const Json& list, const Json* clip, const std::string& path) {
  return any_saved_file(list,
                        [&](const Json& other, const Json&, const char*, const std::string& named) {
                          return &other != clip && named == path;
                        });
}

// Whether `path` lies in the held folder itself, however its folder is spelt.
bool lies_in(const HeldFolder& folder, const fs::path& path) {
  struct stat held {}, there {};
  return ::fstat(folder.fd.get(), &held) == 0 && ::stat(path.parent_path().c_str(), &there) == 0 &&
         held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}

// One file a clip's record names: where it is, and which file Tovu wrote there (null when the
// record does not say).
struct RecordedFile {
  fs::path path;
  Json written;
};
std::optional<RecordedFile> recorded_file(const Json& saved, const char* key) {
  if (!saved.is_object() || !saved.contains(key) || !saved[key].is_string()) return std::nullopt;
  Json written;
  if (saved.contains("written") && saved["written"].is_object())
    written = saved["written"].value(key, Json());
  return RecordedFile{saved[key].get<std::string>(), std::move(written)};
}

// Whether the recorded file lies in the held folder and is still the file Tovu wrote there.
bool still_there(const HeldFolder& folder, const std::optional<RecordedFile>& file) {
  if (!file || file->path.filename().empty() || !lies_in(folder, file->path)) return false;
  auto st = entry_status(folder.fd.get(), file->path.filename().string());
  return st && S_ISREG(st->st_mode) && still_written(file->written, *st, folder.fd.get());
}

// The name the clip was saved under before, to be taken again: its files are replaced once the
// new ones are whole, rather than a numbered name taken beside them that alternates with each
// save. Only while the video there is still the very file the clip's record says Tovu wrote, in
// this Clips folder, and no other clip records it; each of its captions and editor file that
// this save writes must be the clip's own there too, or no file at all. A file moved away, or
// another under the name (the user's own video, captions or editor file), stays as it is, and
// the clip takes a name of its own. The records are those of the clips file as it is now, read
// under its lock: a clip saved earlier in this job, or by the app meanwhile, may have taken the
// name since the job began.
struct EarlierName {
  std::string stem;  // empty: none to take again
  bool captions_own = false;
  bool editor_own = false;
};
EarlierName earlier_name(ClipSaving& job, const Json& clip) {
  std::optional<Json> now;
  {
    FileLock lock = lock_clips(job.footage.hash);
    now = read_clips(job.footage.hash);
  }
  const Json* mine =
      now ? find_clip(*now, number_of(clip, "start_s", 0), number_of(clip, "end_s", 0)) : nullptr;
  if (!mine || !mine->contains("saved")) return {};
  const Json& saved = (*mine)["saved"];
  const auto video = recorded_file(saved, "path");
  if (!video || video->path.extension() != ".mp4" || !video->path.has_stem()) return {};
  const HeldFolder& clips = job.clips_dir();
  if (!still_there(clips, video) || recorded_by_another_clip(*now, mine, video->path.string()))
    return {};
  EarlierName earlier{video->path.stem().string()};
  struct Side {
    const char* key;
    const char* extension;
    bool wanted;
    bool* own;
  };
  for (const Side& side : {Side{"captions", ".srt", job.captions != "none", &earlier.captions_own},
                           Side{"editor", ".xml", job.args.has("editor-files"), &earlier.editor_own}}) {
    fs::path there = video->path;
    there.replace_extension(side.extension);
    if (recorded_by_another_clip(*now, mine, there.string())) return {};
    const auto recorded = recorded_file(saved, side.key);
    *side.own = recorded && recorded->path == there && still_there(clips, recorded);
    if (side.wanted && !*side.own && entry_status(clips.fd.get(), there.filename().string()))
      return {};
  }
  return earlier;
}

// "<project> mm-ss", numbered when that name, its captions or its editor file is taken on disk,
// claimed at once by the clip's file; the clip's own earlier name (`own`) is no other's.
ClaimedStem claim_clip_name(ClipSaving& job, double start, const std::string& own) {
  const HeldFolder& clips = job.clips_dir();
  // The time stays whole however long the project's name: only the name is cut.
  return claim_free_stem(
      clips, job.project->path.filename().string(), ".mp4",
      [&](const std::string& stem) {
        return !entry_status(clips.fd.get(), stem + ".srt") &&
               !entry_status(clips.fd.get(), stem + ".xml");
      },
      " " + mm_ss(start), own);
}

std::string clip_count_text(size_t n, size_t total) {
  return "clip " + std::to_string(n + 1) + " of " + std::to_string(total);
}

// The captions or editor file of a clip, under its name: over the clip's own file there
// (Replace), else only while the name is free (New).
std::unique_ptr<PartialFile> clip_side_file(const HeldFolder& clips, const std::string& name,
                                            NameUse use) {
  try {
    return std::make_unique<PartialFile>(clips, name, use);
  } catch (const NameTaken&) {
    throw JobError{1, "Tovu couldn't save " + name + " (" +
                          std::system_category().message(EEXIST) + ")."};
  }
}

// Removes the clip's files of these names from the Clips folder (files only).
void remove_files(const HeldFolder& clips, const std::vector<std::string>& names,
                  const std::string& which) {
  for (const std::string& name : names) {
    auto status = entry_status(clips.fd.get(), name);
    if (!status || !S_ISREG(status->st_mode)) continue;
    if (::unlinkat(clips.fd.get(), name.c_str(), 0) != 0)
      log_line("save: could not remove the clip's " + which + name + ": " +
               std::error_code(errno, std::system_category()).message());
  }
}

// One file a save made for a clip: the record's key for it, which file it is, and the slot that
// has a stop remove it until the record names it (-1: none, a file put over the clip's own).
struct MadeClipFile {
  const char* key;
  fs::path target;
  std::optional<struct stat> status;
  int unrecorded = -1;
};

std::vector<std::string> names_of(const std::vector<MadeClipFile>& made) {
  std::vector<std::string> names;
  for (const auto& file : made) names.push_back(file.target.filename().string());
  return names;
}

// A re-save replaces what the clip was saved as before, once the new file is whole and
// recorded: its video, captions and editor file go, when the record says Tovu wrote them, each
// is still that file, in the folder the new one was written to, and no other clip records it.
// Left beside the new one, no record would name them, and deleting the project would leave them
// behind. Any other file under those names stays.
void remove_superseded(const HeldFolder& clips, const Json& list, const Json* clip,
                       const Json& before, const std::vector<std::string>& written) {
  std::vector<std::string> gone;
  for (const char* key : kSavedFileKeys) {
    const auto file = recorded_file(before, key);
    if (!file) continue;
    const std::string name = file->path.filename().string();
    if (std::find(written.begin(), written.end(), name) == written.end() &&
        !recorded_by_another_clip(list, clip, file->path.string()) && still_there(clips, file))
      gone.push_back(name);
  }
  remove_files(clips, gone, "earlier ");
}

// Removes what this save made, each while its name still leads to the file made.
void remove_made(const HeldFolder& clips, const std::vector<MadeClipFile>& made) {
  std::vector<std::string> names;
  for (const auto& file : made) {
    auto there = entry_status(clips.fd.get(), file.target.filename().string());
    if (there && file.status && identity_of(*there) == identity_of(*file.status))
      names.push_back(file.target.filename().string());
  }
  remove_files(clips, names, "unrecorded ");
}

// Notes the saved files on the clip, with which files they are: re-read the file under its
// lock, since the app edits it meanwhile. What the clip was saved as before goes once the new
// record is written; what was made for a clip no longer there goes unless a clip records it.
void record_saved_clip(const Footage& footage, const HeldFolder& clips, double start, double end,
                       const std::vector<MadeClipFile>& made) {
  std::optional<Json> now;
  const Json* saved_clip = nullptr;
  Json before;
  bool unrecorded = false;
  const fs::path& target = made.front().target;
  {
    FileLock lock = lock_clips(footage.hash);
    now = read_clips(footage.hash);
    Json* clip = now ? find_clip(*now, start, end) : nullptr;
    if (clip) {
      before = clip->value("saved", Json());
      Json saved = {{"path", target.string()},
                    {"captions", nullptr},
                    {"at", now_text()},
                    {"notes", Json::array()}};
      Json written = Json::object();
      for (const auto& file : made) {
        saved[file.key] = file.target.string();
        if (file.status) written[file.key] = written_json(*file.status);
      }
      saved["written"] = std::move(written);
      (*clip)["saved"] = std::move(saved);
      // A stop that lands now finds the files recorded, or the new ones gone.
      StopsHeld held;
      write_clips(footage.hash, *now);
      for (const auto& file : made) unregister_temp(file.unrecorded);
      saved_clip = clip;
    } else {
      // The clip moved or went meanwhile: what this job made under a name no clip records
      // would be named by no record.
      unrecorded = !now || !recorded_by_another_clip(*now, nullptr, target.string());
    }
  }
  // The files lie on the project's drive, which can be slow to answer: the app may edit the
  // clips file again before they are gone.
  if (!saved_clip) {
    if (unrecorded) remove_made(clips, made);
    for (const auto& file : made) unregister_temp(file.unrecorded);
    return;
  }
  remove_superseded(clips, *now, saved_clip, before, names_of(made));
}

// Renders the clip into the project's Clips folder (or copies the one made ahead), with its
// captions and editor file, and records it.
void save_clip_into_project(ClipSaving& job, const Json& clip, size_t n, double start, double end,
                            RenderLook look, const ClipParts& made, const fs::path& premade) {
  const std::string counted = clip_count_text(n, job.total);
  const EarlierName earlier = earlier_name(job, clip);
  ClaimedStem claimed = claim_clip_name(job, start, earlier.stem);
  // Under the clip's own earlier name its own captions and editor file are replaced too.
  auto use = [&](bool own) { return claimed.own && own ? NameUse::Replace : NameUse::New; };
  const std::string& name = claimed.stem;
  PartialFile& file = *claimed.file;
  const HeldFolder& clips = job.clips_dir();
  std::unique_ptr<PartialFile> srt;
  if (job.captions != "none") {
    srt = clip_side_file(clips, name + ".srt", use(earlier.captions_own));
    srt->write(srt_from_words(made.words, 0));
    look.burn_srt = srt->path();
  }
  std::error_code ec;
  if (job.args.has("use-premade") && fs::is_regular_file(premade, ec)) {
    fs::copy_file(premade, file.path(), fs::copy_options::overwrite_existing, ec);
    Expected expected;
    expected.audio = look.sound != "mute";
    check_made({MadeFile{&file, {}, expected}},
               ec ? "Tovu couldn't copy the clip it made ahead (" + ec.message() + ")."
                  : "Tovu couldn't copy the clip it made ahead.",
               kept_file_sentence, bool(ec), ec.value());
    log_line("save: clip " + std::to_string(n + 1) + " was made ahead");
  } else {
    render_parts(
        made.parts, look, file,
        [&](double f) {
          progress_fraction("save", (static_cast<double>(n) + f) / static_cast<double>(job.total),
                            {{"message", counted}, {"clip_start_s", start}});
        },
        kept_file_sentence, kClipNotMade);
  }
  std::unique_ptr<PartialFile> editor;
  if (job.args.has("editor-files")) {
    editor = clip_side_file(clips, name + ".xml", use(earlier.editor_own));
    editor->write(editor_xml(name, made.parts));
  }
  // A file under a new name is removed by a stop until the clip's record names it; one put over
  // the clip's own stays, the file it replaced being gone.
  std::vector<MadeClipFile> files;
  auto commit = [&](const char* key, PartialFile& made, bool replaced) {
    StopsHeld held;  // a stop finds the file either partial or in place and removed by it
    made.commit();
    return MadeClipFile{key, made.target(), made.made_status(),
                        replaced ? -1 : made.removed_unless_recorded()};
  };
  if (editor) files.push_back(commit("editor", *editor, claimed.own && earlier.editor_own));
  if (srt) files.push_back(commit("captions", *srt, claimed.own && earlier.captions_own));
  files.insert(files.begin(), commit("path", file, claimed.own));
  record_saved_clip(job.footage, clips, start, end, files);
  progress("save", {{"message", counted}, {"saved_start_s", start}});
}

// The n-th clip to save: made ahead into the cache, or saved into the project.
void save_clip(ClipSaving& job, const Json& clip, size_t n) {
  double start = number_of(clip, "start_s", 0), end = number_of(clip, "end_s", 0);
  if (!(end > start)) return;
  if (!job.premake) {
    progress("save", {{"message", clip_count_text(n, job.total)}, {"clip_start_s", start}});
  }
  std::vector<std::pair<double, double>> keep = kept_ranges(clip, start, end);
  RenderLook look = clip_look(job, clip);
  ClipParts made = clip_parts(job, clip, keep);
  if (made.parts.empty()) return;

  fs::path premade = premade_clip_path(job, clip, start, end, look);
  if (job.premake) {
    std::error_code ec;
    if (fs::is_regular_file(premade, ec)) return;
    PartialFile file(premade);
    render_parts(made.parts, look, file, [](double) {},
                 work_folder_sentence("Tovu couldn't make the clip ahead"), kClipNotMade);
    file.commit();
    return;
  }
  save_clip_into_project(job, clip, n, start, end, std::move(look), made, premade);
}

}  // namespace

int run_save_clips(const Args& args) {
  const bool premake = args.has("premake");
  if (auto h = args.value("highlight"); h && !is_highlight_value(*h)) {
    throw UsageError("--highlight does not take \"" + *h + "\"");
  }
  std::vector<long long> only = args.integer_list("only");
  sql::Database db = open_engine_db();
  Footage footage = open_footage(args.positional);
  auto doc = read_clips(footage.hash);
  if (!doc) throw JobError{1, "There are no clips for this video yet. Find clips first."};
  const Json& list = (*doc)["clips"];
  const std::vector<size_t> positions = clips_to_save(list, only);

  ClipSaving job(args, footage);
  job.premake = premake;
  job.base = look_from_flags(args);
  job.base.frame = args.value("frame").value_or("follow");
  job.captions = args.value("captions").value_or("none");
  if (!premake) {
    std::string wanted = args.value("project-name").value_or(footage.name);
    if (is_blank(wanted)) wanted = footage.name;
    job.project = project_folder(db, wanted, footage.hash);
  }
  job.premade_dir = work_dir() / "cache" / "premade" / footage.hash / "clips";
  if (job.captions != "none") job.words = all_words(footage, analyse_all(footage));
  job.total = positions.size();

  for (size_t n = 0; n < positions.size(); ++n) save_clip(job, list[positions[n]], n);
  if (!premake) progress("done");
  return 0;
}

}  // namespace tovu::standin
