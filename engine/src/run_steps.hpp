#pragma once
// The steps of a highlight run, shared by the files that make it up: what the run was asked for
// (run_ask.cpp), the candidate moments (run_candidates.cpp), the moments chosen and ranked
// (run_choice.cpp), the stills (run_stills.cpp), the output folder and the cut's name
// (run_place.cpp), the highlight cut rendered (run_cut.cpp) and the run recorded with what it
// made (run_record.cpp). cmd_process.cpp runs them in order.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analysis.hpp"
#include "cli.hpp"
#include "db.hpp"
#include "files.hpp"
#include "lib/json.hpp"
#include "media.hpp"
#include "people.hpp"
#include "render.hpp"
#include "words.hpp"

namespace tovu::standin {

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

// The fenced part of the footage in reel seconds (none: that side is open).
struct Fence {
  std::optional<double> from_s, to_s;
};

struct StillPlan {
  size_t moment = 0;
  int64_t frame_ms = 0;  // member time
  bool written = false;
  std::string category;
  std::unique_ptr<PartialFile> file;
  fs::path final_path;
};

// What the run was asked for.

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

ProcessAsk read_process_ask(const Args& args);

// The footage, its measures and its candidate moments.
Footage probe_footage(const Args& args);
std::vector<Analysis> analyse_members(const Footage& footage, const Args& args);
Fence read_fence(const sql::Database& db, const Footage& footage, const Args& args);
bool overlaps(const Window& a, const Window& b);
std::vector<Moment> candidate_moments(const sql::Database& db, const Footage& footage,
                                      const std::vector<Analysis>& analyses, const Fence& fence,
                                      const Args& args, const ProcessAsk& ask);
void announce_candidates(const std::vector<Moment>& moments, const Footage& footage);

// The moments chosen, ranked by the people the user chose.

// The people the user chose and the frames (member time, every 500 ms) they are seen in.
struct ChosenPeople {
  std::vector<TargetPick> picks;
  std::map<std::string, std::set<int64_t>> on_screen;  // by member hash
};

ChosenPeople find_chosen_people(const sql::Database& db, const Footage& footage,
                                const std::vector<long long>& target_ids);
double seconds_on_screen(const ChosenPeople& chosen);
std::vector<double> rank_moments(std::vector<Moment>& moments, const Footage& footage,
                                 const ChosenPeople& chosen, const std::string& featuring);
std::vector<size_t> select_moments(std::vector<Moment>& moments,
                                   const std::vector<double>& rank_score, const Footage& footage,
                                   const ProcessAsk& ask);
void shortlist_moments(std::vector<Moment>& moments);
double ask_ai_about(std::vector<Moment>& moments, const Footage& footage, bool ai);
std::vector<size_t> moments_in_cut(const std::vector<Moment>& moments);
void save_premade_selection(const Footage& footage, const std::vector<Moment>& moments);

// The stills.
std::vector<StillPlan> plan_stills(const std::vector<Moment>& moments,
                                   const std::vector<size_t>& by_rank, const Footage& footage,
                                   long long stills_asked);

// The output folder and the cut's name.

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
                          bool with_cut);

std::vector<size_t> render_written_stills(std::vector<StillPlan>& stills,
                                          const std::vector<Moment>& moments,
                                          const Footage& footage, RunPlace& place);

// The highlight cut.
std::vector<std::vector<Word>> member_words(const Footage& footage,
                                            const std::vector<Analysis>& analyses);

// The chosen moments one after the other, with the words said in them on the cut's time.
struct CutParts {
  std::vector<RenderPart> parts;
  std::vector<Word> words;
};

CutParts cut_parts(const std::vector<size_t>& in_cut, const std::vector<Moment>& moments,
                   const Footage& footage, const std::vector<std::vector<Word>>& words);
void assemble_cut(const CutParts& cut, const Args& args, ProcessAsk& ask, RunPlace& place,
                  std::unique_ptr<PartialFile>& cut_file, std::optional<PartialFile>& srt_file);

// The run recorded with what it made.
std::vector<int> commit_files(std::unique_ptr<PartialFile>& cut_file,
                              std::optional<PartialFile>& srt_file, std::vector<StillPlan>& stills);
Json run_settings(const Args& args, const ProcessAsk& ask, const ChosenPeople& chosen);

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

int64_t record_run(const sql::Database& db, const RunMade& made, const Json& settings,
                   const Args& args);

}  // namespace tovu::standin
