// process: analyse one video or a reel, choose the moments, render the highlight and the
// stills into the project folder, and record the run with its moments and stills.
// Its steps lie in run_*.cpp (see run_steps.hpp).
#include <memory>
#include <optional>

#include "commands.hpp"
#include "output.hpp"
#include "run_steps.hpp"

namespace tovu::standin {

// Takes one request from its arguments to a recorded run, each step working on what the earlier
// ones returned. The footage is probed and analysed, and the candidate moments are ranked,
// selected and shortlisted before the AI step, whose cost is carried to the final message. A
// premake request ends once its selection is saved. Otherwise the cut and stills are rendered
// first, then put in place, and the run is recorded last, so a render that throws leaves no row
// for it.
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

  // Leaves before a run place is chosen: nothing is rendered or recorded, and both paths are
  // reported as null, but the cost is still passed on.
  if (ask.premake) {
    save_premade_selection(footage, moments);
    progress("done", {{"cut_path", nullptr}, {"stills_dir", nullptr}, {"cost_usd", cost_usd}});
    return 0;
  }

  RunPlace place = choose_run_place(db, args, footage, !ask.no_cut && !in_cut.empty());
  const std::vector<std::vector<Word>> words = member_words(footage, analyses);
  // Both stay empty when no cut is asked for; later steps test cut_file to tell.
  std::unique_ptr<PartialFile> cut_file;
  std::optional<PartialFile> srt_file;
  if (!ask.no_cut) {
    // An empty selection fails only when a cut is wanted; with no_cut the job goes on to the
    // stills.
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
  // The stills folder is named even when no still was written.
  progress("done", {{"cut_path", cut_file ? Json(cut_file->target().string()) : Json(nullptr)},
                    {"stills_dir", (place.project.path / "Stills").string()},
                    {"cost_usd", cost_usd}});
  return 0;
}

}  // namespace tovu::standin
