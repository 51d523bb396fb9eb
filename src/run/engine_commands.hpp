#pragma once
// The engine jobs behind the engine commands: how each runs, the checks of their sources,
// the link rule of fetch_link and reading the engine's guess.
#include <optional>
#include <string>
#include <vector>

#include "command/command.hpp"
#include "lib/files.hpp"
#include "lib/json.hpp"
#include "run/engine_runner.hpp"
#include "run/pipeline_command.hpp"

namespace tovu {

inline constexpr const char* kNotALink =
    "That isn't a link. It should start with http:// or https://.";
inline constexpr const char* kNothingToPropose =
    "Nothing to propose on \u2014 no source was given.";
inline constexpr const char* kNothingToLookThrough =
    "Nothing to look through \u2014 no source was given.";
inline constexpr const char* kNothingToPrepare = "Nothing to prepare \u2014 no source was given.";

// The trimmed link when it starts with http:// or https:// and holds no white space.
std::optional<std::string> checked_link(const std::string& url);
// The start second of detect_people: at least 0, and 0 for a value that is not finite.
std::string detect_from_arg(double from_s);
// The first line of the engine's output (read as UTF-8 with replacements, each line trimmed)
// that is one JSON value, or none.
std::optional<Json> first_json_line(const std::string& output);
// The first line of the engine's output that is one JSON value decides: an object with a
// string "guess" is the answer, anything else gives null.
Json read_guess(const std::string& output);

// How a job meets the one-job rule: a foreground job is never pre-empted; a yieldable one
// gives way to the next job; a background one also gives way and is refused while busy.
enum class JobKind { Foreground, Yieldable, Background };

// The mark of the project's folder (hold_project_folder), which a job making things in that
// folder holds from before anything reads which folder is the project's until the job ends:
// a rename in any process leaves the folder where it is meanwhile, and the project's deletion
// stops the job. No mark without a project.
// Where the mark cannot be made, no rename can lock the project either, and none moves its
// folder. A job whose output goes only to the cache holds none.
// The job is asked for before the wait for the mark (a rename in another window may hold it):
// a cancel meanwhile ends it, and is answered as one that stopped a job.
struct ProjectHold {
  std::shared_ptr<RunState::Request> asked;
  std::optional<FileLock> mark;
  std::optional<std::string> project;
};
ProjectHold hold_folder_of(CallContext& call, const std::optional<std::string>& file_hash);
// What hold_folder_of does first for a project: bring its folder to the name it was given where
// a rename had to leave it (its drive was away), so that the job makes no second folder. Set
// once by the commands that rename projects; none leaves the folder as it is.
using FolderCatchUp = void (*)(RunState& run_state, const std::string& file_hash);
void set_folder_catch_up(FolderCatchUp catch_up);
// The same for the project of a run, or of a still, as the engine's database names it. No mark
// when the database has no such run or still (the engine then makes nothing), or cannot be
// read; a CommandError with kDatabaseBusy when another writer keeps it busy past the wait.
ProjectHold hold_folder_of_run(CallContext& call, int64_t run_id);
ProjectHold hold_folder_of_still(CallContext& call, int64_t still_id);

// Runs the engine with these arguments and answers its outcome; a job holding a project's
// mark names it (`held`), and so does one that writes only the project's clips file
// (`writes_clips_of`), so that the project's deletion stops it.
RunOutcome run_job(CallContext& call, std::vector<std::string> args, JobKind kind,
                   const ProjectHold* held = nullptr,
                   const std::optional<std::string>& writes_clips_of = std::nullopt);
// The source-path check, then the sentence for an empty list.
void check_sources(const std::vector<std::string>& paths, const std::string& nothing_given);
// The subcommand followed by the paths.
std::vector<std::string> with_paths(const char* subcommand, const std::vector<std::string>& paths);

// The highlight run.
RunOutcome run_pipeline(CallContext& call, const PipelineArgs& args);
// The engine's guess of what kind of video the paths hold (its own object, passed on whole:
// "guess", "family", "confident" and whatever else it says), or none.
std::optional<Json> guess_kind(CallContext& call, const std::vector<std::string>& paths);

}  // namespace tovu
