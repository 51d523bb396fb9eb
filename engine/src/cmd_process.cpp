// process: analyse one video or a reel, choose the moments, render the highlight and the
// stills into the project folder, and record the run with its moments and stills.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "analysis.hpp"
#include "commands.hpp"
#include "db.hpp"
#include "files.hpp"
#include "knobs.hpp"
#include "lib/text.hpp"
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

// The run's target length in seconds: "auto" (none), "<n>s", "<n>m" or plain seconds.
std::optional<double> parse_duration(const std::string& text) {
  if (text == "auto") return std::nullopt;
  std::string number = text;
  double unit = 1;
  if (!number.empty() && (number.back() == 's' || number.back() == 'm')) {
    unit = number.back() == 'm' ? 60 : 1;
    number.pop_back();
  }
  double value = parse_number(number, "--duration");
  if (value <= 0) throw UsageError("--duration needs a length above zero");
  return value * unit;
}

struct Moment {
  Window window;
  bool forced = false;  // made from --at or the user's marks
  bool chosen = false;
  bool shortlisted = false;
  int64_t cut_start_ms = 0, cut_end_ms = 0;
  std::optional<double> llm_score;
  std::optional<double> presence, facing;
  int64_t segment_id = 0;
};

bool overlaps(const Window& a, const Window& b) {
  return a.member == b.member && a.start_ms < b.end_ms && b.start_ms < a.end_ms;
}

// Windows centred on each --at time, merged where they touch.
std::vector<Window> windows_at(const Footage& footage, const std::vector<double>& times) {
  auto half = static_cast<int64_t>(std::llround(window_length_s(footage.total_s) * 500));
  std::vector<Window> spans;
  for (double t : times) {
    auto at_ms = static_cast<int64_t>(std::llround(std::max(0.0, t) * 1000));
    size_t m = 0;
    for (size_t i = 0; i < footage.members.size(); ++i) {
      if (footage.members[i].offset_ms <= at_ms) m = i;
    }
    const Source& s = footage.members[m];
    int64_t local = std::clamp<int64_t>(at_ms - s.offset_ms, 0, s.duration_ms);
    Window w;
    w.member = m;
    w.start_ms = std::max<int64_t>(0, local - half);
    w.end_ms = std::min(s.duration_ms, local + half);
    if (w.end_ms - w.start_ms >= 500) spans.push_back(w);
  }
  std::sort(spans.begin(), spans.end(), [](const Window& a, const Window& b) {
    return a.member != b.member ? a.member < b.member : a.start_ms < b.start_ms;
  });
  std::vector<Window> merged;
  for (const auto& w : spans) {
    if (!merged.empty() && merged.back().member == w.member && w.start_ms <= merged.back().end_ms) {
      merged.back().end_ms = std::max(merged.back().end_ms, w.end_ms);
    } else {
      merged.push_back(w);
    }
  }
  return merged;
}

// The user's positive marks on the members, merged, as windows.
std::vector<Window> windows_from_marks(const sql::Database& db, const Footage& footage) {
  std::vector<Window> spans;
  for (size_t m = 0; m < footage.members.size(); ++m) {
    auto st = db.prepare(
        "SELECT start_ms, end_ms FROM labels WHERE file_hash = ?1 AND (kind IS NULL OR kind = "
        "'positive') ORDER BY start_ms");
    st.bind(1, footage.members[m].hash);
    while (st.step()) {
      Window w;
      w.member = m;
      w.start_ms = std::max<int64_t>(0, st.int64(0));
      w.end_ms = std::min(footage.members[m].duration_ms, st.int64(1));
      if (w.end_ms - w.start_ms < 500) continue;
      if (!spans.empty() && spans.back().member == m && w.start_ms <= spans.back().end_ms) {
        spans.back().end_ms = std::max(spans.back().end_ms, w.end_ms);
      } else {
        spans.push_back(w);
      }
    }
  }
  return spans;
}

// The fenced part of the footage in reel seconds (none: that side is open).
struct Fence {
  std::optional<double> from_s, to_s;
};

// --from/--to, else the stored source range.
Fence read_fence(const sql::Database& db, const Footage& footage, const Args& args) {
  Fence fence{args.number("from"), args.number("to")};
  if (fence.from_s || fence.to_s || !has_table(db, "source_ranges")) return fence;
  auto st = db.prepare("SELECT start_ms, end_ms FROM source_ranges WHERE file_hash = ?1");
  st.bind(1, footage.hash);
  if (st.step()) {
    if (auto start = st.opt_int64(0)) fence.from_s = static_cast<double>(*start) / 1000;
    if (auto end = st.opt_int64(1)) fence.to_s = static_cast<double>(*end) / 1000;
  }
  return fence;
}

Json reel_span(const Footage& footage, const Window& w) {
  Json span = Json::object();
  span["title"] = nullptr;
  span["start_s"] = round2(w.reel_start_s(footage));
  span["end_s"] = round2(w.reel_end_s(footage));
  return span;
}

struct StillPlan {
  size_t moment = 0;
  int64_t frame_ms = 0;  // member time
  bool written = false;
  std::string category;
  std::unique_ptr<PartialFile> file;
  fs::path final_path;
};

// What a highlight run was asked for, read and checked before anything else happens.
struct ProcessAsk {
  bool premake = false;
  bool no_cut = false;
  bool ai = false;
  std::string prefer;
  std::string focus;
  std::optional<double> asked;  // the target length in seconds; none for auto
  long long stills_asked = 0;
  std::vector<double> at_times;
  std::vector<long long> target_ids;
  std::string featuring;
  double floor = 0;
  int64_t lead_in = 0, lead_out = 0;
  Json look_json;
  RenderLook look;
};

ProcessAsk read_process_ask(const Args& args) {
  ProcessAsk ask;
  ask.premake = args.has("premake");
  ask.no_cut = args.has("no-cut");
  ask.ai = ai_available(args.has("no-api"));
  ask.prefer = args.value("prefer").value_or("auto");
  ask.focus = args.value("focus").value_or("");
  ask.asked = parse_duration(args.value("duration").value_or("auto"));
  ask.stills_asked = std::max(0LL, args.integer("stills").value_or(0));
  ask.at_times = args.number_list("at");
  ask.target_ids = args.integer_list("targets");
  ask.featuring = args.value("featuring").value_or("");
  if (!ask.target_ids.empty() && ask.featuring.empty()) {
    throw UsageError("--targets needs --featuring");
  }
  ask.floor = args.number("floor").value_or(0);
  auto lead = [&](const char* name) {
    double v = args.number(name).value_or(0);
    if (v < 0 || v > 5) throw UsageError(std::string("--") + name + " runs from 0 to 5");
    return static_cast<int64_t>(std::llround(v * 1000));
  };
  ask.lead_in = lead("lead-in");
  ask.lead_out = lead("lead-out");
  if (args.has("fade-length")) lead("fade-length");
  ask.look_json = args.has("look") ? parse_look_json(*args.value("look")) : Json();
  if (auto h = args.value("highlight"); h && !is_highlight_value(*h)) {
    throw UsageError("--highlight does not take \"" + *h + "\"");
  }
  ask.look = highlight_look(args, ask.look_json);
  return ask;
}

Footage probe_footage(const Args& args) {
  progress("probe");
  Footage footage = open_footage(args.positional);
  progress_fraction("probe", 1.0, {{"file_hash", footage.hash}});
  return footage;
}

// The measures of every member: those a run made ahead left (with --use-premade), else
// measured now and kept for the next run.
std::vector<Analysis> analyse_members(const Footage& footage, const Args& args) {
  std::vector<std::optional<Analysis>> cached;
  bool all_cached = args.has("use-premade");
  for (const auto& m : footage.members) {
    cached.push_back(args.has("use-premade") ? load_cached_analysis(m.hash, args.has("fast"))
                                             : std::nullopt);
    all_cached = all_cached && cached.back().has_value();
  }
  std::vector<Analysis> analyses;
  for (size_t i = 0; i < footage.members.size(); ++i) {
    if (cached[i]) {
      analyses.push_back(*cached[i]);
      continue;
    }
    double base = static_cast<double>(i) / static_cast<double>(footage.members.size());
    double share = 1.0 / static_cast<double>(footage.members.size());
    analyses.push_back(analyse_source(footage.members[i], args.has("fast"), [&](double f) {
      progress_fraction("analyse", base + f * share);
    }));
    save_analysis(footage.members[i].hash, args.has("fast"), analyses.back());
  }
  if (all_cached) log_line("analysis: taken from the run made ahead");
  return analyses;
}

// The people the user chose and the frames (member time, every 500 ms) they are seen in.
struct ChosenPeople {
  std::vector<TargetPick> picks;
  std::map<std::string, std::set<int64_t>> on_screen;  // by member hash
};

// Makes sure each member was scanned for people, then finds where the chosen ones are.
ChosenPeople find_chosen_people(const sql::Database& db, const Footage& footage,
                                const std::vector<long long>& target_ids) {
  ChosenPeople chosen;
  if (target_ids.empty()) return chosen;
  progress("detect");
  chosen.picks = load_targets(db, target_ids);
  for (size_t i = 0; i < footage.members.size(); ++i) {
    const Source& s = footage.members[i];
    if (people_db_done(s.hash)) continue;
    detect_people_in(s, 0, [&](double f) {
      progress_fraction("detect",
                        (static_cast<double>(i) + f) / static_cast<double>(footage.members.size()),
                        {{"file_hash", s.hash}});
    });
  }
  chosen.on_screen = target_frames(db, chosen.picks);
  return chosen;
}

double seconds_on_screen(const ChosenPeople& chosen) {
  double seconds = 0;
  for (const auto& [hash, frames] : chosen.on_screen)
    seconds += 0.5 * static_cast<double>(frames.size());
  return seconds;
}

// The windows the user forced: the marks with --only-manual, else the --at times.
std::vector<Window> forced_windows(const sql::Database& db, const Footage& footage,
                                   const Args& args, const ProcessAsk& ask) {
  if (args.has("only-manual")) {
    std::vector<Window> forced = windows_from_marks(db, footage);
    if (forced.empty()) {
      throw JobError{1, "There are no marked moments to make a highlight from. Mark some first."};
    }
    return forced;
  }
  if (!ask.at_times.empty()) return windows_at(footage, ask.at_times);
  return {};
}

// The candidate moments: the fence's windows no forced one covers, then the forced ones;
// scored and in member time order.
std::vector<Moment> candidate_moments(const sql::Database& db, const Footage& footage,
                                      const std::vector<Analysis>& analyses, const Fence& fence,
                                      const Args& args, const ProcessAsk& ask) {
  std::vector<Window> windows = make_windows(footage, analyses, fence.from_s, fence.to_s);
  std::vector<Window> forced = forced_windows(db, footage, args, ask);
  std::vector<Moment> moments;
  for (const auto& w : windows) {
    bool covered = false;
    for (const auto& f : forced) covered = covered || overlaps(w, f);
    if (!covered) {
      Moment m;
      m.window = w;
      moments.push_back(m);
    }
  }
  for (auto w : forced) {
    w.f = span_features(analyses[w.member], w.start_ms, w.end_ms);
    Moment m;
    m.window = w;
    m.forced = true;
    moments.push_back(m);
  }
  if (moments.empty()) {
    throw JobError{1, "That part of the video is too short to find moments in."};
  }
  std::vector<Window> scored;
  for (const auto& m : moments) scored.push_back(m.window);
  score_windows(scored, footage, weights_for(ask.prefer, ask.focus));
  for (size_t i = 0; i < moments.size(); ++i) moments[i].window.score = scored[i].score;
  std::sort(moments.begin(), moments.end(), [](const Moment& a, const Moment& b) {
    return a.window.member != b.window.member ? a.window.member < b.window.member
                                              : a.window.start_ms < b.window.start_ms;
  });
  return moments;
}

// Tells the app the twelve best candidates.
void announce_candidates(const std::vector<Moment>& moments, const Footage& footage) {
  std::vector<Window> ranked_windows;
  for (const auto& m : moments) ranked_windows.push_back(m.window);
  std::vector<size_t> order = by_score(ranked_windows);
  Json maybe = Json::array();
  for (size_t i = 0; i < order.size() && i < 12; ++i) {
    maybe.push_back(reel_span(footage, moments[order[i]].window));
  }
  progress("candidates", {{"maybe", maybe}});
}

// Each moment's rank: its score, weighed by how much of it shows the chosen people ("mostly"),
// or below every other when they are in less than half of it ("only").
std::vector<double> rank_moments(std::vector<Moment>& moments, const Footage& footage,
                                 const ChosenPeople& chosen, const std::string& featuring) {
  progress("rank");
  static const std::set<int64_t> kNowhere;
  std::vector<double> rank_score(moments.size());
  for (size_t i = 0; i < moments.size(); ++i) {
    Moment& m = moments[i];
    rank_score[i] = m.window.score;
    if (chosen.picks.empty()) continue;
    const Source& s = footage.members[m.window.member];
    auto seen_in = chosen.on_screen.find(s.hash);
    const auto& frames = seen_in == chosen.on_screen.end() ? kNowhere : seen_in->second;
    int total = 0, seen = 0;
    for (int64_t t = (m.window.start_ms + 499) / 500 * 500; t < m.window.end_ms; t += 500) {
      ++total;
      seen += frames.count(t) ? 1 : 0;
    }
    m.presence = total ? round4(static_cast<double>(seen) / total) : 0.0;
    m.facing =
        round4(0.3 + 0.7 * hash_unit(s.hash + ":facing:" + std::to_string(m.window.start_ms)));
    if (featuring == "mostly") {
      rank_score[i] *= 0.6 + 0.4 * *m.presence * (0.5 + 0.5 * *m.facing);
    } else if (featuring == "only" && *m.presence < 0.5) {
      rank_score[i] = -1;  // never chosen
    }
  }
  return rank_score;
}

// The moment's edges in the cut: a quarter second in from each end (unless that leaves less
// than half a second), widened by the lead in and out.
void set_cut_edges(Moment& m, const Footage& footage, const ProcessAsk& ask) {
  const Source& s = footage.members[m.window.member];
  int64_t start = m.window.start_ms + 250, end = m.window.end_ms - 250;
  if (end - start < 500) start = m.window.start_ms, end = m.window.end_ms;
  m.cut_start_ms = std::max<int64_t>(0, start - ask.lead_in);
  m.cut_end_ms = std::min(s.duration_ms, end + ask.lead_out);
}

// Chooses the forced moments when there are any, else the best ranked ones that clash with
// none chosen until the target length; gives the moments best ranked first.
std::vector<size_t> select_moments(std::vector<Moment>& moments,
                                   const std::vector<double>& rank_score, const Footage& footage,
                                   const ProcessAsk& ask) {
  progress("select");
  double target_s = ask.asked ? *ask.asked : std::clamp(0.25 * footage.total_s, 6.0, 90.0);
  target_s = std::min(target_s, 0.8 * footage.total_s);
  std::vector<size_t> by_rank(moments.size());
  for (size_t i = 0; i < by_rank.size(); ++i) by_rank[i] = i;
  std::stable_sort(by_rank.begin(), by_rank.end(),
                   [&](size_t a, size_t b) { return rank_score[a] > rank_score[b]; });
  const bool any_forced =
      std::any_of(moments.begin(), moments.end(), [](const Moment& m) { return m.forced; });
  double chosen_s = 0;
  for (size_t i : by_rank) {
    Moment& m = moments[i];
    if (any_forced) {
      m.chosen = m.forced;
    } else {
      if (chosen_s >= target_s || rank_score[i] < 0 || m.window.score < ask.floor) continue;
      bool clash = false;
      for (const auto& other : moments)
        clash = clash || (other.chosen && overlaps(other.window, m.window));
      if (clash) continue;
      m.chosen = true;
    }
    if (m.chosen) {
      set_cut_edges(m, footage, ask);
      chosen_s += static_cast<double>(m.cut_end_ms - m.cut_start_ms) / 1000;
    }
  }
  return by_rank;
}

// Shortlists the moments scoring at or above the 70th percentile.
void shortlist_moments(std::vector<Moment>& moments) {
  std::vector<double> scores;
  for (const auto& m : moments) scores.push_back(m.window.score);
  std::sort(scores.begin(), scores.end());
  double p70 =
      scores[static_cast<size_t>(std::floor(0.7 * static_cast<double>(scores.size() - 1)))];
  for (auto& m : moments) m.shortlisted = m.window.score >= p70;
}

// With the AI at hand each chosen moment gets its opinion; gives what that cost in dollars.
double ask_ai_about(std::vector<Moment>& moments, const Footage& footage, bool ai) {
  double cost_usd = 0;
  for (auto& m : moments) {
    if (!m.chosen || !ai) continue;
    const Source& s = footage.members[m.window.member];
    m.llm_score = round4(hash_unit(s.hash + ":llm:" + std::to_string(m.window.start_ms)));
    cost_usd += 0.001;
  }
  return round4(cost_usd);
}

// The chosen moments' places, in member time order; logs how many of all they are.
std::vector<size_t> moments_in_cut(const std::vector<Moment>& moments) {
  std::vector<size_t> in_cut;
  for (size_t i = 0; i < moments.size(); ++i) {
    if (moments[i].chosen) in_cut.push_back(i);
  }
  log_line("select: " + std::to_string(in_cut.size()) + " of " + std::to_string(moments.size()) +
           " moments");
  return in_cut;
}

// Stills: the loudest points of the best shortlisted moments, chosen ones first, at least
// 1.5 s apart; the first `stills_asked` are written.
std::vector<StillPlan> plan_stills(const std::vector<Moment>& moments,
                                   const std::vector<size_t>& by_rank, const Footage& footage,
                                   long long stills_asked) {
  std::vector<size_t> pool;
  for (size_t i : by_rank) {
    if (moments[i].chosen) pool.push_back(i);
  }
  for (size_t i : by_rank) {
    if (!moments[i].chosen && moments[i].shortlisted) pool.push_back(i);
  }
  if (pool.size() > static_cast<size_t>(3 * stills_asked))
    pool.resize(static_cast<size_t>(3 * stills_asked));
  std::vector<StillPlan> stills;
  std::vector<double> taken;
  for (size_t i : pool) {
    const Moment& m = moments[i];
    const Source& s = footage.members[m.window.member];
    int64_t frame = std::clamp(m.window.f.loudest_ms, m.window.start_ms,
                               std::max(m.window.start_ms, m.window.end_ms - 100));
    double reel_t = static_cast<double>(s.offset_ms + frame) / 1000;
    bool near = false;
    for (double t : taken) near = near || std::abs(t - reel_t) < 1.5;
    if (near) continue;
    taken.push_back(reel_t);
    StillPlan plan;
    plan.moment = i;
    plan.frame_ms = frame;
    plan.category = m.chosen ? "moment" : m.window.f.speech > 0.3 ? "people" : "scene";
    stills.push_back(std::move(plan));
  }
  for (size_t i = 0; i < stills.size() && i < static_cast<size_t>(stills_asked); ++i) {
    stills[i].written = true;
  }
  return stills;
}

// A run made ahead leaves only its choice, for the real run to take up.
void save_premade_selection(const Footage& footage, const std::vector<Moment>& moments) {
  Json selection = Json::object();
  selection["file_hash"] = footage.hash;
  selection["chosen"] = Json::array();
  for (const auto& m : moments) {
    if (m.chosen) {
      selection["chosen"].push_back({{"file_hash", footage.members[m.window.member].hash},
                                     {"start_ms", m.cut_start_ms},
                                     {"end_ms", m.cut_end_ms}});
    }
  }
  fs::path dir = work_dir() / "cache" / "premade" / footage.hash;
  std::error_code ec;
  fs::create_directories(dir, ec);
  write_file_atomic(dir / "selection.json", to_compact(selection));
}

// Where the run's results go: the project folder held open, the free name of its cut (claimed
// by the cut's file when there is to be a cut), and its folders for the cut and the stills,
// made when first written to.
struct RunPlace {
  HeldFolder project;
  std::string stem;
  std::unique_ptr<PartialFile> cut;
  std::optional<HeldFolder> cuts, stills;
  const HeldFolder& cut_dir() {
    if (!cuts) cuts = own_folder_or_fail(project, "Highlight cut");
    return *cuts;
  }
  const HeldFolder& stills_dir() {
    if (!stills) stills = own_folder_or_fail(project, "Stills");
    return *stills;
  }
};

RunPlace choose_run_place(const sql::Database& db, const Args& args, const Footage& footage,
                          bool with_cut) {
  std::string wanted = args.value("project-name").value_or(footage.name);
  if (is_blank(wanted)) wanted = footage.name;
  RunPlace place{project_folder(db, wanted, footage.hash), {}, {}, {}, {}};
  std::string name = args.value("name").value_or("");
  if (is_blank(name)) name = place.project.path.filename().string();
  if (!with_cut) {
    place.stem = free_cut_stem(db, place.project, name);
    return place;
  }
  ClaimedStem claimed = claim_free_stem(place.cut_dir(), name, ".mp4", [&](const std::string& stem) {
    return cut_stem_free(db, place.project, stem);
  });
  place.stem = std::move(claimed.stem);
  place.cut = std::move(claimed.file);
  return place;
}

// Words of every member, for the captions and the transcript column.
std::vector<std::vector<Word>> member_words(const Footage& footage,
                                            const std::vector<Analysis>& analyses) {
  std::vector<std::vector<Word>> words;
  for (size_t i = 0; i < footage.members.size(); ++i) {
    words.push_back(placeholder_words(footage.members[i], analyses[i]));
  }
  return words;
}

// The chosen moments one after the other, with the words said in them on the cut's time.
struct CutParts {
  std::vector<RenderPart> parts;
  std::vector<Word> words;
};

CutParts cut_parts(const std::vector<size_t>& in_cut, const std::vector<Moment>& moments,
                   const Footage& footage, const std::vector<std::vector<Word>>& words) {
  CutParts cut;
  double at = 0;
  for (size_t i : in_cut) {
    const Moment& m = moments[i];
    const Source& s = footage.members[m.window.member];
    double start = static_cast<double>(m.cut_start_ms) / 1000;
    double end = static_cast<double>(m.cut_end_ms) / 1000;
    cut.parts.push_back(RenderPart{s.input, start, end, s.probe.sound_over(start, end),
                                   s.probe.display_width,
                                   s.probe.display_height, 0.5});
    double offset = static_cast<double>(s.offset_ms) / 1000;
    for (auto w : words_between(words[m.window.member], offset + start, offset + end)) {
      w.start_s = w.start_s - offset - start + at;
      w.end_s = w.end_s - offset - start + at;
      cut.words.push_back(w);
    }
    at += end - start;
  }
  return cut;
}

// Renders the cut (and its captions when wanted) beside their final names.
void assemble_cut(const CutParts& cut, const Args& args, ProcessAsk& ask, RunPlace& place,
                  std::unique_ptr<PartialFile>& cut_file, std::optional<PartialFile>& srt_file) {
  if (captions_wanted(args, ask.look_json)) {
    srt_file.emplace(place.cut_dir(), place.stem + ".srt", NameUse::New);
    srt_file->write(srt_from_words(cut.words, 0));
    if (args.has("burn-captions")) ask.look.burn_srt = srt_file->path();
  }
  cut_file = std::move(place.cut);
  render_parts(cut.parts, ask.look, *cut_file,
               [](double f) { progress_fraction("assemble", f); });
  if (!args.has("no-draft")) progress("draft", {{"path", cut_file->target().string()}});
}

// Renders the stills to be written, numbered in reel time order, beside their final names;
// gives their places in `stills`.
std::vector<size_t> render_written_stills(std::vector<StillPlan>& stills,
                                          const std::vector<Moment>& moments,
                                          const Footage& footage, RunPlace& place) {
  progress("stills");
  std::vector<size_t> written;
  for (size_t i = 0; i < stills.size(); ++i) {
    if (stills[i].written) written.push_back(i);
  }
  std::sort(written.begin(), written.end(), [&](size_t a, size_t b) {
    const auto& ma = moments[stills[a].moment].window;
    const auto& mb = moments[stills[b].moment].window;
    int64_t ta = footage.members[ma.member].offset_ms + stills[a].frame_ms;
    int64_t tb = footage.members[mb.member].offset_ms + stills[b].frame_ms;
    return ta < tb;
  });
  std::vector<StillShot> shots;
  size_t number = 0;
  for (size_t n = 0; n < written.size(); ++n) {
    StillPlan& plan = stills[written[n]];
    const Source& s = footage.members[moments[plan.moment].window.member];
    // Numbered in order; a number another job took meanwhile is passed over.
    for (number = std::max(number + 1, n + 1); !plan.file; ++number) {
      try {
        plan.file = std::make_unique<PartialFile>(
            place.stills_dir(), place.stem + "_still" + std::to_string(number) + ".jpg",
            NameUse::New);
      } catch (const NameTaken&) {
      }
    }
    --number;
    plan.final_path = plan.file->target();
    shots.push_back(
        StillShot{s.input, static_cast<double>(plan.frame_ms) / 1000, plan.file.get()});
  }
  // Each still stands alone: one that cannot be had is left out, the others are kept.
  const std::vector<bool> made = render_stills(shots);
  std::vector<size_t> kept;
  for (size_t n = 0; n < written.size(); ++n) {
    StillPlan& plan = stills[written[n]];
    if (made[n]) {
      kept.push_back(written[n]);
      continue;
    }
    log_line("stills: no frame at " + std::to_string(plan.frame_ms) + " ms");
    plan.written = false;
    plan.file.reset();
  }
  if (!written.empty() && kept.empty()) throw JobError{1, kStillsNotMade};
  progress_fraction("stills", 1.0);
  return kept;
}

// Moves the rendered files to their final names; gives the slots that keep them removed by a
// stop or a failure until the run's rows are written.
std::vector<int> commit_files(std::unique_ptr<PartialFile>& cut_file,
                              std::optional<PartialFile>& srt_file,
                              std::vector<StillPlan>& stills) {
  std::vector<int> unrecorded;
  auto commit = [&](PartialFile& file) {
    StopsHeld held;  // a stop finds the file either partial or in place and removed by it
    file.commit();
    unrecorded.push_back(file.removed_unless_recorded());
  };
  if (srt_file) commit(*srt_file);
  if (cut_file) commit(*cut_file);
  for (auto& plan : stills) {
    if (plan.file) commit(*plan.file);
  }
  return unrecorded;
}

// The flag's name as a settings key: "lead-in" is "lead_in".
std::string settings_key(const char* flag) {
  std::string key = flag;
  std::replace(key.begin(), key.end(), '-', '_');
  return key;
}

// The look and kit flags as the run's settings keep them.
Json kit_settings(const Args& args) {
  Json kit = Json::object();
  kit["progress_bar"] = args.has("progress-bar");
  for (const char* key : {"captions", "caption-size", "caption-place", "highlight", "logo",
                          "logo-corner", "logo-size", "end-card", "end-text"}) {
    if (auto v = args.value(key)) kit[settings_key(key)] = *v;
  }
  return kit;
}

// What the run was asked for, as its row's settings keep it.
Json run_settings(const Args& args, const ProcessAsk& ask, const ChosenPeople& chosen) {
  Json settings = Json::object();
  settings["target_s"] = ask.asked ? Json(*ask.asked) : Json(nullptr);
  settings["manual_times"] = Json::array();
  for (double t : ask.at_times) settings["manual_times"].push_back(t);
  settings["stills_asked"] = ask.stills_asked;
  settings["pace"] = args.value("pace") ? Json(*args.value("pace")) : Json(nullptr);
  if (!chosen.picks.empty()) {
    Json picked = Json::array();
    for (const auto& p : chosen.picks) picked.push_back({{"id", p.id}, {"class", p.cls}});
    settings["targets"] = {
        {"mode", ask.featuring}, {"picked", picked}, {"on_screen_s", seconds_on_screen(chosen)}};
  }
  settings["duration"] = args.value("duration").value_or("auto");
  settings["prefer"] = ask.prefer;
  for (const char* key : {"joins", "focus", "look-for", "format", "quality", "size", "sound",
                          "floor", "name", "project-name"}) {
    if (auto v = args.value(key)) settings[settings_key(key)] = *v;
  }
  for (const char* key : {"lead-in", "lead-out", "fade-length", "from", "to"}) {
    if (auto v = args.number(key)) settings[settings_key(key)] = *v;
  }
  for (const char* key : {"fast", "no-cut", "only-manual", "no-people", "burn-captions", "no-api",
                          "transcribe", "mark"}) {
    if (args.has(key)) settings[settings_key(key)] = true;
  }
  settings["kit"] = kit_settings(args);
  if (!ask.look_json.is_null()) settings["look"] = ask.look_json;
  return settings;
}

// One row per candidate moment; gives the ids of the chosen ones, ascending.
std::vector<int64_t> insert_moments(const sql::Database& db, int64_t run_id,
                                    std::vector<Moment>& moments, const Footage& footage,
                                    const std::vector<std::vector<Word>>& words,
                                    const std::string& created) {
  std::vector<int64_t> chosen_ids;
  for (auto& m : moments) {
    const Source& s = footage.members[m.window.member];
    double offset = static_cast<double>(s.offset_ms) / 1000;
    auto said = words_between(words[m.window.member], offset + m.window.start_ms / 1000.0,
                              offset + m.window.end_ms / 1000.0);
    m.segment_id = insert_row(
        db, "segments",
        {{"run_id", run_id},
         {"source_file", s.path},
         {"file_hash", s.hash},
         {"start_ms", m.window.start_ms},
         {"end_ms", m.window.end_ms},
         {"cut_start_ms", m.chosen ? SqlValue(m.cut_start_ms) : SqlValue(std::monostate{})},
         {"cut_end_ms", m.chosen ? SqlValue(m.cut_end_ms) : SqlValue(std::monostate{})},
         {"shortlisted", int64_t{m.shortlisted ? 1 : 0}},
         {"auto_selected", int64_t{m.chosen ? 1 : 0}},
         {"heuristic_score", m.window.score},
         {"llm_score", sql_opt(m.llm_score)},
         {"residual_motion", round4(m.window.f.residual)},
         {"global_motion", round4(m.window.f.motion)},
         {"speech_density", round4(m.window.f.speech)},
         {"transcript", said.empty() ? SqlValue(std::monostate{}) : SqlValue(join_words(said))},
         {"created_at", created},
         {"target_presence", sql_opt(m.presence)},
         {"target_facing", sql_opt(m.facing)}});
    if (m.chosen) chosen_ids.push_back(m.segment_id);
  }
  std::sort(chosen_ids.begin(), chosen_ids.end());
  return chosen_ids;
}

void insert_stills(const sql::Database& db, int64_t run_id, const std::vector<StillPlan>& stills,
                   const std::vector<Moment>& moments, const Footage& footage) {
  for (const auto& plan : stills) {
    const Moment& m = moments[plan.moment];
    insert_row(db, "stills",
               {{"run_id", run_id},
                {"segment_id", m.segment_id},
                {"file_hash", footage.members[m.window.member].hash},
                {"frame_ms", plan.frame_ms},
                {"output_path",
                 plan.written ? SqlValue(plan.final_path.string()) : SqlValue(std::monostate{})},
                {"category", plan.category},
                {"chosen", int64_t{plan.written ? 1 : 0}}});
  }
}

// What a run made, for its rows.
struct RunMade {
  const Footage& footage;
  std::vector<Moment>& moments;
  const std::vector<StillPlan>& stills;
  const std::vector<std::vector<Word>>& words;
  const RunPlace& place;
  std::optional<fs::path> cut_path;
  std::vector<int> unrecorded;  // the files in place, removed by a stop until the rows name them
};

// The run with its reel, moments and stills, in one transaction; gives the run's id.
int64_t record_run(const sql::Database& db, const RunMade& made, const Json& settings,
                   const Args& args) {
  std::optional<std::string> joins;
  if (auto j = args.value("joins"); j && !is_blank(*j)) joins = trim(*j);
  std::string created = now_text();
  sql::Transaction tx(db, true);
  record_reel(db, made.footage);
  int64_t run_id = insert_row(
      db, "runs",
      {{"file_hash", made.footage.hash},
       {"source_file", made.footage.members[0].path},
       {"created_at", created},
       {"duration_s", made.footage.total_s},
       {"settings", to_compact(settings)},
       {"cut_path", made.cut_path ? SqlValue(made.cut_path->string()) : SqlValue(std::monostate{})},
       {"output_dir", made.place.project.path.string()},
       {"joins", sql_opt(joins)},
       {"rendered_joins", sql_opt(joins)},
       {"rendered_holds", std::monostate{}}});
  std::vector<int64_t> chosen_ids =
      insert_moments(db, run_id, made.moments, made.footage, made.words, created);
  std::string signature;
  for (int64_t id : chosen_ids) signature += (signature.empty() ? "" : ",") + std::to_string(id);
  update_row(db, "runs", run_id, {{"cut_signature", signature}});
  insert_stills(db, run_id, made.stills, made.moments, made.footage);
  // A stop that lands now finds the rows written and the files kept, or neither.
  StopsHeld held;
  tx.commit();
  for (int slot : made.unrecorded) unregister_temp(slot);
  return run_id;
}

}  // namespace

int run_process(const Args& args) {
  ProcessAsk ask = read_process_ask(args);
  sql::Database db = open_engine_db();
  Footage footage = probe_footage(args);
  const Fence fence = read_fence(db, footage, args);
  std::vector<Analysis> analyses = analyse_members(footage, args);
  const ChosenPeople chosen = find_chosen_people(db, footage, ask.target_ids);

  std::vector<Moment> moments = candidate_moments(db, footage, analyses, fence, args, ask);
  announce_candidates(moments, footage);
  const std::vector<double> rank_score = rank_moments(moments, footage, chosen, ask.featuring);
  const std::vector<size_t> by_rank = select_moments(moments, rank_score, footage, ask);
  shortlist_moments(moments);
  const double cost_usd = ask_ai_about(moments, footage, ask.ai);
  const std::vector<size_t> in_cut = moments_in_cut(moments);
  std::vector<StillPlan> stills = plan_stills(moments, by_rank, footage, ask.stills_asked);

  if (ask.premake) {
    save_premade_selection(footage, moments);
    progress("done", {{"cut_path", nullptr}, {"stills_dir", nullptr}, {"cost_usd", cost_usd}});
    return 0;
  }

  RunPlace place = choose_run_place(db, args, footage, !ask.no_cut && !in_cut.empty());
  const std::vector<std::vector<Word>> words = member_words(footage, analyses);
  std::unique_ptr<PartialFile> cut_file;
  std::optional<PartialFile> srt_file;
  if (!ask.no_cut) {
    if (in_cut.empty()) {
      throw JobError{1,
                     "No moment was strong enough for a highlight. Try a less picky setting, or "
                     "mark the moments you want."};
    }
    progress("assemble");
    assemble_cut(cut_parts(in_cut, moments, footage, words), args, ask, place, cut_file, srt_file);
  }
  const std::vector<size_t> written = render_written_stills(stills, moments, footage, place);

  // Files into place, then every row in one transaction.
  std::vector<int> unrecorded = commit_files(cut_file, srt_file, stills);
  std::optional<fs::path> cut_path;
  if (cut_file) cut_path = cut_file->target();
  const RunMade made{footage, moments, stills, words, place, cut_path, std::move(unrecorded)};
  const int64_t run_id = record_run(db, made, run_settings(args, ask, chosen), args);
  log_line("run " + std::to_string(run_id) + ": " + std::to_string(in_cut.size()) + " moments, " +
           std::to_string(written.size()) + " stills");
  progress("done", {{"cut_path", cut_file ? Json(cut_file->target().string()) : Json(nullptr)},
                    {"stills_dir", (place.project.path / "Stills").string()},
                    {"cost_usd", cost_usd}});
  return 0;
}

}  // namespace tovu::standin
