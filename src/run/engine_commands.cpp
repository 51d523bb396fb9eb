/*
 * Starts the engine for the app's commands and holds the project folder still while it works. A
 * command first gets a ProjectHold, which registers the request and then marks the folder, and
 * run_job passes both on to run_engine. run_pipeline shows the full order: check the sources, take
 * the hold, load the settings, build the arguments, run. guess_kind goes another way, starting the
 * engine itself and reading its answer from the output. The remaining helpers check links and
 * start times and pick the JSON line out of that output.
 */
#include "run/engine_commands.hpp"

#include <atomic>
#include <cmath>

#include "command/app.hpp"
#include "folders/app_db.hpp"
#include "lib/child_process.hpp"
#include "lib/paths.hpp"
#include "lib/text.hpp"
#include "naming/rename_journal.hpp"
#include "run/engine_location.hpp"
#include "run/engine_runner.hpp"
#include "run/pipeline_command.hpp"
#include "settings/settings_file.hpp"

namespace tovu {

// The caller's hold must outlive this call: the job gets a bare pointer to the request, and the
// folder's mark is released with the hold.
RunOutcome run_job(CallContext& call, std::vector<std::string> args, JobKind kind,
                   const ProjectHold* held, const std::optional<std::string>& writes_clips_of) {
  // The first flag is true for Yieldable and Background, the second for Background alone.
  EngineJob job{call.app, call.events, std::move(args), kind != JobKind::Foreground,
                kind == JobKind::Background};
  // job.project names the held project only when its mark was really made; otherwise it falls back
  // to writes_clips_of. job.video below names the held project with or without a mark.
  if (held && held->mark)
    job.project = held->project;
  else
    job.project = writes_clips_of;
  if (held) job.asked = held->asked.get();
  job.video = held ? held->project : writes_clips_of;
  return run_engine(job);
}

namespace {

ProjectHold hold_mark_of(std::shared_ptr<RunState::Request> asked,
                         const std::optional<std::string>& file_hash) {
  if (!file_hash) return {std::move(asked), std::nullopt, std::nullopt};
  std::string error;
  // A failed mark doesn't stop the job: the error text is dropped, and the hold still carries the
  // project so that run_job can name it.
  std::optional<FileLock> mark = hold_project_folder(*file_hash, error);
  return {std::move(asked), std::move(mark), file_hash};
}

std::shared_ptr<RunState::Request> ask_for_job(CallContext& call) {
  return std::make_shared<RunState::Request>(run_state_of(call.app));
}

}  // namespace

namespace {
std::atomic<FolderCatchUp> folder_catch_up{nullptr};
}  // namespace

void set_folder_catch_up(FolderCatchUp catch_up) {
  folder_catch_up = catch_up;
}

ProjectHold hold_folder_of(CallContext& call, const std::optional<std::string>& file_hash) {
  // Before the job is asked for: the folder moves only while no job runs.
  if (FolderCatchUp catch_up = folder_catch_up; catch_up && file_hash)
    catch_up(run_state_of(call.app), *file_hash);
  return hold_mark_of(ask_for_job(call), file_hash);
}

namespace {

// The mark of the project that `project_of` reads from the database for `id`; the connection is
// closed before any wait for a rename.
ProjectHold hold_folder_read(
    CallContext& call, std::optional<std::string> (*project_of)(const sql::Database&, int64_t),
    int64_t id) {
  // Asked for before the database is opened, so the request already stands during the read and the
  // wait for the mark.
  std::shared_ptr<RunState::Request> asked = ask_for_job(call);
  std::optional<std::string> project;
  {
    AppDb opened = open_app_db();
    // A busy database is no unreadable one: the project may well be there, and a job started
    // without its mark could write into a folder a rename moves meanwhile.
    const auto* failure = std::get_if<std::string>(&opened);
    if (failure && *failure == kDatabaseBusy) throw CommandError(kDatabaseBusy);
    const auto* db = std::get_if<EngineDb>(&opened);
    if (!db) return {std::move(asked), std::nullopt, std::nullopt};
    try {
      project = project_of(*db, id);
    } catch (const sql::Error&) {
      // Busy is reported to the user as in the opening above; other database errors end in a hold
      // without mark or project, and the job still goes on.
      if (failed_busy(*db)) throw CommandError(kDatabaseBusy);
      return {std::move(asked), std::nullopt, std::nullopt};
    }
  }
  return hold_mark_of(std::move(asked), project);
}

}  // namespace

ProjectHold hold_folder_of_run(CallContext& call, int64_t run_id) {
  return hold_folder_read(call, project_of_run, run_id);
}

ProjectHold hold_folder_of_still(CallContext& call, int64_t still_id) {
  return hold_folder_read(call, project_of_still, still_id);
}

// The source-path check, then the sentence for an empty list.
void check_sources(const std::vector<std::string>& paths, const std::string& nothing_given) {
  if (auto refusal = check_source_paths(paths)) throw CommandError(*refusal);
  if (paths.empty()) throw CommandError(nothing_given);
}

std::vector<std::string> with_paths(const char* subcommand, const std::vector<std::string>& paths) {
  std::vector<std::string> args = {subcommand};
  args.insert(args.end(), paths.begin(), paths.end());
  return args;
}

namespace {

// Steps by whole UTF-8 characters, so a space that takes several bytes is tested as one code
// point.
bool has_white_space(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    Utf8Char c = next_char(text, i);
    if (is_white_space(c.code_point)) return true;
    i += c.size;
  }
  return false;
}

}  // namespace

RunOutcome run_pipeline(CallContext& call, const PipelineArgs& args) {
  check_sources(args.paths, kNothingToCut);
  // Before the settings name the project's folder. A run made ahead writes only to the cache.
  const ProjectHold held = args.premake ? ProjectHold{} : hold_folder_of(call, args.file_hash);
  const Settings settings = load_settings();
  if (args.premake && !settings.make_ahead) throw CommandError(kMakeAheadOff);
  return run_job(call, build_pipeline_args(args, settings),
                 args.premake ? JobKind::Background : JobKind::Foreground, &held);
}

// Runs outside run_job, with no request and no project mark. A refused path throws, but a missing
// engine, a child that fails to run or an unreadable answer gives none, so a caller can simply go
// on without a guess.
std::optional<Json> guess_kind(CallContext& call, const std::vector<std::string>& paths) {
  if (auto refusal = check_source_paths(paths)) throw CommandError(*refusal);
  if (paths.empty()) return std::nullopt;
  auto engine = locate_engine(call.app);
  if (!engine) return std::nullopt;
  EngineCommand command = build_engine_command(call.app, *engine, with_paths("guess-kind", paths));
  Json guess;
  try {
    guess = read_guess(run_to_end(child_spec_for(std::move(command))).out);
  } catch (const ChildError&) {
    return std::nullopt;
  }
  if (guess.is_null()) return std::nullopt;
  return guess;
}

std::optional<std::string> checked_link(const std::string& url) {
  std::string link = trim(url);
  bool web = link.rfind("https://", 0) == 0 || link.rfind("http://", 0) == 0;
  if (!web || has_white_space(link)) return std::nullopt;
  return link;
}

// 12.5 is kept, while -3, NaN and infinity become 0.
std::string detect_from_arg(double from_s) {
  return shortest_decimal(std::isfinite(from_s) && from_s > 0 ? from_s : 0.0);
}

// Parsing runs without exceptions, so lines that aren't JSON are passed over. Of "loading", then
// {"guess":"x"}, the second is returned. Any JSON value ends the search, a bare 42 included.
std::optional<Json> first_json_line(const std::string& output) {
  std::string text = utf8_lossy(output);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line(text.data() + start,
                          (end == std::string::npos ? text.size() : end) - start);
    // The '\r' goes only where a newline followed it, as part of a CRLF line end.
    if (!line.empty() && line.back() == '\r' && end != std::string::npos) line.remove_suffix(1);
    Json value = Json::parse(trim(line), nullptr, false);
    if (!value.is_discarded()) return value;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

// Looks no further than the first JSON value: if a line holding 42 comes before the guess object,
// the answer is null.
Json read_guess(const std::string& output) {
  auto value = first_json_line(output);
  if (!value || !value->is_object()) return nullptr;
  auto guess = value->find("guess");
  if (guess != value->end() && guess->is_string()) return *value;
  return nullptr;
}

}  // namespace tovu
