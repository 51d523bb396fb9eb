// The moments a run chooses: the people the user chose and where they are seen, each moment
// ranked by them, the chosen moments with their cut edges, the shortlist, the AI's opinion, and
// the choice a run made ahead leaves.
#include <algorithm>
#include <cmath>

#include "output.hpp"
#include "run_steps.hpp"

namespace tovu::standin {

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

namespace {

// The moment's edges in the cut: a quarter second in from each end (unless that leaves less
// than half a second), widened by the lead in and out.
void set_cut_edges(Moment& m, const Footage& footage, const ProcessAsk& ask) {
  const Source& s = footage.members[m.window.member];
  int64_t start = m.window.start_ms + 250, end = m.window.end_ms - 250;
  if (end - start < 500) start = m.window.start_ms, end = m.window.end_ms;
  m.cut_start_ms = std::max<int64_t>(0, start - ask.lead_in);
  m.cut_end_ms = std::min(s.duration_ms, end + ask.lead_out);
}

}  // namespace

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

}  // namespace tovu::standin
