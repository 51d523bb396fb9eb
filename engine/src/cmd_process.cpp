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

// The fenced part of the footage: --from/--to, else the stored source range.
void read_fence(const sql::Database& db, const Footage& footage, const Args& args,
                std::optional<double>& from_s, std::optional<double>& to_s) {
  from_s = args.number("from");
  to_s = args.number("to");
  if (from_s || to_s || !has_table(db, "source_ranges")) return;
  auto st = db.prepare("SELECT start_ms, end_ms FROM source_ranges WHERE file_hash = ?1");
  st.bind(1, footage.hash);
  if (st.step()) {
    if (auto start = st.opt_int64(0)) from_s = static_cast<double>(*start) / 1000;
    if (auto end = st.opt_int64(1)) to_s = static_cast<double>(*end) / 1000;
  }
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

}  // namespace

int run_process(const Args& args) {
  const bool premake = args.has("premake");
  const bool no_cut = args.has("no-cut");
  const bool ai = ai_available(args.has("no-api"));
  const std::string prefer = args.value("prefer").value_or("auto");
  const std::string focus = args.value("focus").value_or("");
  const std::optional<double> asked = parse_duration(args.value("duration").value_or("auto"));
  const long long stills_asked = std::max(0LL, args.integer("stills").value_or(0));
  const std::vector<double> at_times = args.number_list("at");
  const std::vector<long long> target_ids = args.integer_list("targets");
  const std::string featuring = args.value("featuring").value_or("");
  if (!target_ids.empty() && featuring.empty()) throw UsageError("--targets needs --featuring");
  const double floor = args.number("floor").value_or(0);
  auto lead = [&](const char* name) {
    double v = args.number(name).value_or(0);
    if (v < 0 || v > 5) throw UsageError(std::string("--") + name + " runs from 0 to 5");
    return static_cast<int64_t>(std::llround(v * 1000));
  };
  const int64_t lead_in = lead("lead-in"), lead_out = lead("lead-out");
  if (args.has("fade-length")) lead("fade-length");
  Json look_json = args.has("look") ? parse_look_json(*args.value("look")) : Json();
  if (auto h = args.value("highlight"); h && !is_highlight_value(*h)) {
    throw UsageError("--highlight does not take \"" + *h + "\"");
  }
  RenderLook look = highlight_look(args, look_json);

  sql::Database db = open_engine_db();

  // Probe every source.
  progress("probe");
  Footage footage = open_footage(args.positional);
  progress_fraction("probe", 1.0, {{"file_hash", footage.hash}});
  std::optional<double> from_s, to_s;
  read_fence(db, footage, args, from_s, to_s);

  // Analyse, unless a run made ahead left the measures.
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

  // Chosen people: make sure each member was scanned, then find where they are.
  std::vector<TargetPick> picks;
  std::map<std::string, std::set<int64_t>> on_screen;
  if (!target_ids.empty()) {
    progress("detect");
    picks = load_targets(db, target_ids);
    for (size_t i = 0; i < footage.members.size(); ++i) {
      const Source& s = footage.members[i];
      if (!people_db_done(s.hash)) {
        detect_people_in(s, 0, [&](double f) {
          progress_fraction(
              "detect", (static_cast<double>(i) + f) / static_cast<double>(footage.members.size()),
              {{"file_hash", s.hash}});
        });
      }
    }
    on_screen = target_frames(db, picks);
  }

  // Candidate moments.
  std::vector<Window> windows = make_windows(footage, analyses, from_s, to_s);
  std::vector<Window> forced;
  if (args.has("only-manual")) {
    forced = windows_from_marks(db, footage);
    if (forced.empty()) {
      throw JobError{1, "There are no marked moments to make a highlight from. Mark some first."};
    }
  } else if (!at_times.empty()) {
    forced = windows_at(footage, at_times);
  }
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
  {
    std::vector<Window> scored;
    for (const auto& m : moments) scored.push_back(m.window);
    score_windows(scored, footage, weights_for(prefer, focus));
    for (size_t i = 0; i < moments.size(); ++i) moments[i].window.score = scored[i].score;
  }
  std::sort(moments.begin(), moments.end(), [](const Moment& a, const Moment& b) {
    return a.window.member != b.window.member ? a.window.member < b.window.member
                                              : a.window.start_ms < b.window.start_ms;
  });

  std::vector<Window> ranked_windows;
  for (const auto& m : moments) ranked_windows.push_back(m.window);
  std::vector<size_t> order = by_score(ranked_windows);
  Json maybe = Json::array();
  for (size_t i = 0; i < order.size() && i < 12; ++i) {
    maybe.push_back(reel_span(footage, moments[order[i]].window));
  }
  progress("candidates", {{"maybe", maybe}});

  // Rank: the chosen people weigh in.
  progress("rank");
  double on_screen_s = 0;
  for (const auto& [hash, frames] : on_screen)
    on_screen_s += 0.5 * static_cast<double>(frames.size());
  std::vector<double> rank_score(moments.size());
  for (size_t i = 0; i < moments.size(); ++i) {
    Moment& m = moments[i];
    rank_score[i] = m.window.score;
    if (picks.empty()) continue;
    const Source& s = footage.members[m.window.member];
    const auto& frames = on_screen[s.hash];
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

  // Select.
  progress("select");
  double target_s = 0;
  if (asked) {
    target_s = *asked;
  } else {
    target_s = std::clamp(0.25 * footage.total_s, 6.0, 90.0);
  }
  target_s = std::min(target_s, 0.8 * footage.total_s);
  std::vector<size_t> by_rank(moments.size());
  for (size_t i = 0; i < by_rank.size(); ++i) by_rank[i] = i;
  std::stable_sort(by_rank.begin(), by_rank.end(),
                   [&](size_t a, size_t b) { return rank_score[a] > rank_score[b]; });
  auto cut_edges = [&](Moment& m) {
    const Source& s = footage.members[m.window.member];
    int64_t start = m.window.start_ms + 250, end = m.window.end_ms - 250;
    if (end - start < 500) start = m.window.start_ms, end = m.window.end_ms;
    m.cut_start_ms = std::max<int64_t>(0, start - lead_in);
    m.cut_end_ms = std::min(s.duration_ms, end + lead_out);
  };
  double chosen_s = 0;
  bool any_forced = !forced.empty();
  for (size_t i : by_rank) {
    Moment& m = moments[i];
    if (any_forced) {
      m.chosen = m.forced;
    } else {
      if (chosen_s >= target_s || rank_score[i] < 0 || m.window.score < floor) continue;
      bool clash = false;
      for (const auto& other : moments)
        clash = clash || (other.chosen && overlaps(other.window, m.window));
      if (clash) continue;
      m.chosen = true;
    }
    if (m.chosen) {
      cut_edges(m);
      chosen_s += static_cast<double>(m.cut_end_ms - m.cut_start_ms) / 1000;
    }
  }
  {
    std::vector<double> scores;
    for (const auto& m : moments) scores.push_back(m.window.score);
    std::sort(scores.begin(), scores.end());
    double p70 =
        scores[static_cast<size_t>(std::floor(0.7 * static_cast<double>(scores.size() - 1)))];
    for (auto& m : moments) m.shortlisted = m.window.score >= p70;
  }
  double cost_usd = 0;
  for (auto& m : moments) {
    if (!m.chosen || !ai) continue;
    const Source& s = footage.members[m.window.member];
    m.llm_score = round4(hash_unit(s.hash + ":llm:" + std::to_string(m.window.start_ms)));
    cost_usd += 0.001;
  }
  cost_usd = round4(cost_usd);
  size_t chosen_count = 0;
  for (const auto& m : moments) chosen_count += m.chosen ? 1 : 0;
  log_line("select: " + std::to_string(chosen_count) + " of " + std::to_string(moments.size()) +
           " moments");

  // Stills: the loudest points of the best shortlisted moments, chosen ones first.
  std::vector<StillPlan> stills;
  {
    std::vector<size_t> pool;
    for (size_t i : by_rank) {
      if (moments[i].chosen) pool.push_back(i);
    }
    for (size_t i : by_rank) {
      if (!moments[i].chosen && moments[i].shortlisted) pool.push_back(i);
    }
    if (pool.size() > static_cast<size_t>(3 * stills_asked))
      pool.resize(static_cast<size_t>(3 * stills_asked));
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
  }

  if (premake) {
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
    progress("done", {{"cut_path", nullptr}, {"stills_dir", nullptr}, {"cost_usd", cost_usd}});
    return 0;
  }

  // Where the results go.
  std::string wanted = args.value("project-name").value_or(footage.name);
  if (is_blank(wanted)) wanted = footage.name;
  fs::path project = project_folder(db, wanted, footage.hash);
  std::string name = args.value("name").value_or("");
  std::string stem = free_cut_stem(project, is_blank(name) ? project.filename().string() : name);
  fs::path cut_dir = project / "Highlight cut";
  fs::path stills_dir = project / "Stills";

  // Words of the chosen moments, for the captions and the transcript column.
  std::vector<std::vector<Word>> words;
  for (size_t i = 0; i < footage.members.size(); ++i) {
    words.push_back(placeholder_words(footage.members[i], analyses[i]));
  }

  std::vector<size_t> in_cut;
  for (size_t i = 0; i < moments.size(); ++i) {
    if (moments[i].chosen) in_cut.push_back(i);
  }
  std::optional<PartialFile> cut_file, srt_file;
  if (!no_cut && in_cut.empty()) {
    throw JobError{1,
                   "No moment was strong enough for a highlight. Try a less picky setting, or "
                   "mark the moments you want."};
  }
  if (!no_cut) {
    progress("assemble");
    std::vector<RenderPart> parts;
    std::vector<Word> cut_words;
    double at = 0;
    for (size_t i : in_cut) {
      const Moment& m = moments[i];
      const Source& s = footage.members[m.window.member];
      double start = static_cast<double>(m.cut_start_ms) / 1000;
      double end = static_cast<double>(m.cut_end_ms) / 1000;
      parts.push_back(RenderPart{s.path, start, end, s.probe.has_audio, s.probe.display_width,
                                 s.probe.display_height, 0.5});
      double offset = static_cast<double>(s.offset_ms) / 1000;
      for (auto w : words_between(words[m.window.member], offset + start, offset + end)) {
        w.start_s = w.start_s - offset - start + at;
        w.end_s = w.end_s - offset - start + at;
        cut_words.push_back(w);
      }
      at += end - start;
    }
    bool want_srt = captions_wanted(args, look_json);
    if (want_srt) {
      srt_file.emplace(cut_dir / (stem + ".srt"));
      write_file_atomic(srt_file->path(), srt_from_words(cut_words, 0));
      if (args.has("burn-captions")) look.burn_srt = srt_file->path();
    }
    cut_file.emplace(cut_dir / (stem + ".mp4"));
    render_parts(parts, look, cut_file->path(), [](double f) { progress_fraction("assemble", f); });
    if (!args.has("no-draft")) progress("draft", {{"path", cut_file->target().string()}});
  }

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
  for (size_t n = 0; n < written.size(); ++n) {
    StillPlan& plan = stills[written[n]];
    const Source& s = footage.members[moments[plan.moment].window.member];
    plan.final_path = stills_dir / (stem + "_still" + std::to_string(n + 1) + ".jpg");
    plan.file = std::make_unique<PartialFile>(plan.final_path);
    shots.push_back(
        StillShot{s.path, static_cast<double>(plan.frame_ms) / 1000, plan.file->path()});
  }
  render_stills(shots);
  progress_fraction("stills", 1.0);

  // Files into place, then every row in one transaction.
  if (srt_file) srt_file->commit();
  if (cut_file) cut_file->commit();
  for (auto& plan : stills) {
    if (plan.file) plan.file->commit();
  }

  Json settings = Json::object();
  settings["target_s"] = asked ? Json(*asked) : Json(nullptr);
  settings["manual_times"] = Json::array();
  for (double t : at_times) settings["manual_times"].push_back(t);
  settings["stills_asked"] = stills_asked;
  settings["pace"] = args.value("pace") ? Json(*args.value("pace")) : Json(nullptr);
  if (!picks.empty()) {
    Json picked = Json::array();
    for (const auto& p : picks) picked.push_back({{"id", p.id}, {"class", p.cls}});
    settings["targets"] = {{"mode", featuring}, {"picked", picked}, {"on_screen_s", on_screen_s}};
  }
  settings["duration"] = args.value("duration").value_or("auto");
  settings["prefer"] = prefer;
  for (const char* key : {"joins", "focus", "look-for", "format", "quality", "size", "sound",
                          "floor", "name", "project-name"}) {
    if (auto v = args.value(key)) {
      std::string k = key;
      std::replace(k.begin(), k.end(), '-', '_');
      settings[k] = *v;
    }
  }
  for (const char* key : {"lead-in", "lead-out", "fade-length", "from", "to"}) {
    if (auto v = args.number(key)) {
      std::string k = key;
      std::replace(k.begin(), k.end(), '-', '_');
      settings[k] = *v;
    }
  }
  for (const char* key : {"fast", "no-cut", "only-manual", "no-people", "burn-captions", "no-api",
                          "transcribe", "mark"}) {
    if (args.has(key)) {
      std::string k = key;
      std::replace(k.begin(), k.end(), '-', '_');
      settings[k] = true;
    }
  }
  Json kit = Json::object();
  kit["progress_bar"] = args.has("progress-bar");
  for (const char* key : {"captions", "caption-size", "caption-place", "highlight", "logo",
                          "logo-corner", "logo-size", "end-card", "end-text"}) {
    if (auto v = args.value(key)) {
      std::string k = key;
      std::replace(k.begin(), k.end(), '-', '_');
      kit[k] = *v;
    }
  }
  settings["kit"] = kit;
  if (!look_json.is_null()) settings["look"] = look_json;

  std::optional<std::string> joins;
  if (auto j = args.value("joins"); j && !is_blank(*j)) joins = trim(*j);
  std::string created = now_text();
  int64_t run_id = 0;
  {
    sql::Transaction tx(db, true);
    record_reel(db, footage);
    run_id = insert_row(db, "runs",
                        {{"file_hash", footage.hash},
                         {"source_file", footage.members[0].path},
                         {"created_at", created},
                         {"duration_s", footage.total_s},
                         {"settings", to_compact(settings)},
                         {"cut_path", cut_file ? SqlValue(cut_file->target().string())
                                               : SqlValue(std::monostate{})},
                         {"output_dir", project.string()},
                         {"joins", sql_opt(joins)},
                         {"rendered_joins", sql_opt(joins)},
                         {"rendered_holds", std::monostate{}}});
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
    std::string signature;
    for (int64_t id : chosen_ids) signature += (signature.empty() ? "" : ",") + std::to_string(id);
    update_row(db, "runs", run_id, {{"cut_signature", signature}});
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
    tx.commit();
  }
  log_line("run " + std::to_string(run_id) + ": " + std::to_string(in_cut.size()) + " moments, " +
           std::to_string(written.size()) + " stills");
  progress("done", {{"cut_path", cut_file ? Json(cut_file->target().string()) : Json(nullptr)},
                    {"stills_dir", stills_dir.string()},
                    {"cost_usd", cost_usd}});
  return 0;
}

}  // namespace tovu::standin
