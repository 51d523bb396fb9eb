// Recording a run: the made files moved to their final names, kept removed by a stop until
// the rows name them, and the run with its settings, moments and stills in one transaction.
#include <algorithm>

#include "knobs.hpp"
#include "lib/text.hpp"
#include "proc.hpp"
#include "run_steps.hpp"

namespace tovu::standin {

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

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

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

}  // namespace tovu::standin
