// Clips: clips (finding short clips into the clips file), clip-previews (posters and words)
// and save-clips (rendering clips into the project's Clips folder, or ahead into the cache).
// Their pieces lie in clip_*.cpp (see clip_steps.hpp).
#include <algorithm>
#include <memory>

#include "clip_steps.hpp"
#include "commands.hpp"
#include "lib/text.hpp"
#include "look.hpp"
#include "output.hpp"

namespace tovu::standin {

// Runs the three clip commands around one clips file, keyed by footage.hash. Finding analyses and
// transcribes the footage, scores candidate windows, picks among them and writes the file.
// Previews fills in the posters and words its clips lack, and saving renders chosen clips from it.
// Without that file previews simply ends, while saving fails.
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
    // A poster counts only when it was marked looked and its file is still on disk, so one whose
    // file was deleted is made again.
    bool needs_poster = !poster.is_object() || !poster.value("looked", false) ||
                        !poster.contains("path") || !poster["path"].is_string() ||
                        !fs::is_regular_file(poster["path"].get<std::string>(), ec);
    bool needs_words =
        !clip.contains("words") || !clip["words"].is_array() || clip["words"].empty();
    if (needs_poster || needs_words) {
      // Without a hook the poster comes from the middle: a clip from 10 to 20 s is pictured at 15
      // s.
      jobs.push_back(
          {start, end, number_of(clip, "hook_s", (start + end) / 2), needs_poster, needs_words});
    }
  }
  // Every poster in one ffmpeg run, then each clip's record, re-reading the file right before
  // each write: the app may change it meanwhile.
  std::vector<StillShot> shots;
  // The shots hold raw pointers to these files. Each lies on the heap so that growing the vector
  // does not move it.
  std::vector<std::unique_ptr<PartialFile>> files;
  // Runs parallel to jobs; an entry stays null where no poster was needed, which the write below
  // checks.
  std::vector<Json> posters_made(jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) {
    const Job& job = jobs[i];
    if (!job.needs_poster) continue;
    auto [member, local_ms] = member_at(footage, job.hook_s);
    // Named by the clip's bounds in milliseconds: 1.5 to 4.25 s gives 1500-4250.jpg.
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
    // Here i walks the jobs while n walks the shots, which exist just for jobs needing a poster:
    // if jobs 0 and 2 need one, they use made[0] and made[1].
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
    // The words are worked out once, at the first job that lacks them, and before the lock is
    // taken so that the analysis does not run while holding it.
    if (job.needs_words && !have_words) {
      analyses = analyse_all(footage);
      words = all_words(footage, analyses);
      have_words = true;
    }
    // Taken anew for each clip and held from the read to the write, so no other holder of the lock
    // can change the file in between.
    FileLock lock = lock_clips(footage.hash);
    auto now = read_clips(footage.hash);
    if (!now) break;
    Json* clip = find_clip(*now, job.start_s, job.end_s);
    // A clip no longer found by its bounds is passed over, and nothing is written for it.
    if (clip) {
      if (!posters_made[i].is_null()) (*clip)["poster"] = posters_made[i];
      // The stored words reach 20 s past both ends, while said covers the clip alone: for 30 to 45
      // s, words come from 10 to 65 s. Text already in said is kept.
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
  // Rendering ahead makes no project folder and does not report "done" here.
  if (!premake) {
    std::string wanted = args.value("project-name").value_or(footage.name);
    if (is_blank(wanted)) wanted = footage.name;
    job.project = project_folder(db, wanted, footage.hash);
  }
  job.premade_dir = work_dir() / "cache" / "premade" / footage.hash / "clips";
  // Words are needed for captions alone, so without them the analysis is not run.
  if (job.captions != "none") job.words = all_words(footage, analyse_all(footage));
  job.total = positions.size();

  for (size_t n = 0; n < positions.size(); ++n) save_clip(job, list[positions[n]], n);
  if (!premake) progress("done");
  return 0;
}

}  // namespace tovu::standin
