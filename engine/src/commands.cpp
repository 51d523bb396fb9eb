/*
 * Turns a command line into one run of a subcommand and an exit code. A table, built on first use,
 * ties each subcommand name to its argument limits, flags, kind and handler. engine_main finds the
 * row, sets the process-wide subcommand name, progress and log settings from it, and parses the
 * remaining words against its flags before calling the handler. The kind also decides how failures
 * are reported. Exceptions from the handler become messages and codes, and the cleanup at the end
 * runs after success and caught failure alike.
 */
#include "commands.hpp"

#include <climits>
#include <cstdio>

#include "files.hpp"
#include "knobs.hpp"
#include "lib/sqlite.hpp"
#include "lib/text.hpp"
#include "made_journal.hpp"
#include "media.hpp"
#include "output.hpp"
#include "proc.hpp"

namespace tovu::standin {
namespace {

using namespace lists;

FlagSpec flag(const std::string& name) {
  return FlagSpec{name, false, {}, false};
}
// Leaving out the list means the table names no allowed values, as with --start, which its handler
// reads through args.number. The last field marks a flag that may be given several times; this
// helper always sets it to false.
FlagSpec value(const std::string& name, std::vector<std::string> allowed = {}) {
  return FlagSpec{name, true, std::move(allowed), false};
}

// The cut look and brand-kit flags of a highlight run.
std::vector<FlagSpec> kit_flags() {
  return {value("captions", kKitCaptions),
          value("caption-size", kCaptionSizes),
          value("caption-place", kCaptionPlaces),
          value("highlight"),
          flag("progress-bar"),
          value("logo"),
          value("logo-corner", kLogoCorners),
          value("logo-size", kLogoSizes),
          value("end-card", kEndCards),
          value("end-text")};
}

std::vector<FlagSpec> process_flags() {
  std::vector<FlagSpec> flags = {flag("project-folder"),
                                 value("project-name"),
                                 flag("no-draft"),
                                 value("duration"),
                                 value("prefer"),
                                 value("stills"),
                                 value("pace"),
                                 value("joins"),
                                 flag("no-api"),
                                 value("look-for"),
                                 value("focus", kProcessFocus),
                                 flag("fast"),
                                 flag("no-cut"),
                                 value("at"),
                                 flag("only-manual"),
                                 value("targets"),
                                 value("featuring", kFeaturing),
                                 flag("mark"),
                                 flag("no-people"),
                                 value("from"),
                                 value("to"),
                                 flag("no-hwaccel"),
                                 value("format", kFormats),
                                 value("quality", kQualities),
                                 value("size", kSizes),
                                 value("sound", kSounds),
                                 value("floor", kFloors),
                                 value("lead-in"),
                                 value("lead-out"),
                                 value("fade-length"),
                                 flag("burn-captions"),
                                 flag("no-vary"),
                                 value("look"),
                                 flag("transcribe"),
                                 flag("no-transcribe"),
                                 value("name"),
                                 flag("premake"),
                                 flag("use-premade")};
  // The kit flags are shared by appending them here, so a flag added to kit_flags reaches process
  // without another change.
  for (auto& f : kit_flags()) flags.push_back(f);
  return flags;
}

// Repeats the kit flags by hand instead of calling kit_flags, because --captions takes a different
// list of values here (kClipCaptions, not kKitCaptions). A new kit flag meant for saved clips too
// has to be added in both places.
std::vector<FlagSpec> save_clips_flags() {
  return {value("only"),
          value("quality", kQualities),
          value("sound", kSounds),
          value("format", kFormats),
          value("frame", kFrames),
          value("captions", kClipCaptions),
          value("highlight"),
          value("end-card", kEndCards),
          value("caption-size", kCaptionSizes),
          value("caption-place", kCaptionPlaces),
          flag("hook"),
          value("hook-place", kHookPlaces),
          flag("punch-ins"),
          flag("editor-files"),
          flag("broll"),
          flag("progress-bar"),
          value("logo"),
          value("logo-corner", kLogoCorners),
          value("logo-size", kLogoSizes),
          value("end-text"),
          value("language", kLanguages),
          flag("project-folder"),
          value("project-name"),
          flag("use-premade"),
          flag("premake")};
}

// An upper limit no real argument count can exceed, used for subcommands that take any number of
// files.
constexpr size_t kAny = SIZE_MAX;

std::vector<Subcommand> build_subcommands() {
  std::vector<Subcommand> list;
  auto add = [&](CommandSpec spec, Kind kind, std::function<int(const Args&)> run) {
    list.push_back(Subcommand{std::move(spec), kind, std::move(run)});
  };
  // The two numbers are the fewest and the most positional arguments: process needs one or more,
  // recut exactly one, share none. Handlers that read positional[0] directly, such as
  // run_guess_kind, depend on the minimum of 1.
  add({"process", 1, kAny, process_flags()}, Kind::Job, run_process);
  add({"recut", 1, 1, {value("look")}}, Kind::Job, run_recut);
  add({"restill", 1, 1, {}}, Kind::Job, run_restill);
  add({"propose", 1, kAny, {value("count")}}, Kind::Job, run_propose);
  add({"detect", 1, kAny, {value("from")}}, Kind::Job, run_detect);
  add({"match", 1, 1, {value("count")}}, Kind::Job, run_match);
  add({"prepare", 1, kAny, {flag("force"), flag("no-hwaccel")}}, Kind::Job, run_prepare);
  add({"fetch", 1, 1, {flag("update")}}, Kind::Job, run_fetch);
  add({"clips",
       1,
       kAny,
       {flag("no-api"), value("length", kLengths), value("count"), flag("no-people"), flag("more"),
        value("kind", kKinds), value("focus", kClipFocus), value("look-for"), value("from"),
        value("to"), flag("tighten")}},
      Kind::Job, run_clips);
  add({"clip-previews", 1, kAny, {}}, Kind::Job, run_clip_previews);
  add({"save-clips", 1, kAny, save_clips_flags()}, Kind::Job, run_save_clips);
  // Built as a FlagSpec directly because --seed is repeatable, which value() can't express; --shot
  // of broll-looks is written out for the same reason.
  add({"hold", 1, 1, {FlagSpec{"seed", true, {}, true}}}, Kind::Job, run_hold);
  add({"share", 0, 0, {}}, Kind::Job, run_share);
  add({"guess-kind", 1, kAny, {}}, Kind::Direct, run_guess_kind);
  add({"hook-lines", 1, kAny, {value("start"), value("end")}}, Kind::Direct, run_hook_lines);
  add({"broll-ideas", 1, kAny, {value("start"), value("end")}}, Kind::Direct, run_broll_ideas);
  add({"broll-looks",
       0,
       0,
       {value("hash"), value("shape", kShapes), FlagSpec{"shot", true, {}, true}}},
      Kind::Direct, run_broll_looks);
  // engine_main only asks whether the kind is Job, so the server gets the same progress, log and
  // failure handling as a direct reply.
  add({"mcp", 0, 0, {}}, Kind::Server, run_mcp);
  return list;
}

}  // namespace

// The list is built once and never changed afterwards, so the pointer engine_main keeps into it
// stays valid for the whole run.
const std::vector<Subcommand>& subcommands() {
  static const std::vector<Subcommand> list = build_subcommands();
  return list;
}

// A key that is unset or only white space counts as none. Nothing here tests whether the service
// would accept the key.
bool ai_available(bool no_api) {
  if (no_api) return false;
  auto key = env_text("ANTHROPIC_API_KEY");
  return key && !trim(*key).empty();
}

int engine_main(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  // The knobs are loaded before any handler runs, since the handlers read them through knobs().
  reload_knobs();
  // Logging comes before the checks below, so a command line that is refused is recorded as well.
  log_command_line(words);
  if (words.empty()) {
    err_line("usage: tovu <subcommand> [arguments]   (tovu --version)");
    return kExitUsage;
  }
  // Answered before the table is searched, because --version is not a subcommand and would be
  // refused as unknown.
  if (words[0] == "--version") {
    std::printf("tovu %s (stand-in engine)\n", TOVU_VERSION);
    std::fflush(stdout);
    return 0;
  }
  const Subcommand* chosen = nullptr;
  for (const auto& sub : subcommands()) {
    // The search doesn't stop at a match, so with two rows of the same name the later one would
    // win; names in the table must stay unique.
    if (sub.spec.name == words[0]) chosen = &sub;
  }
  if (!chosen) {
    err_line("tovu: unknown subcommand " + words[0]);
    return kExitUsage;
  }
  // Set before the handler runs because usage messages, such as the one in words_or_refusal,
  // include subcommand().
  set_subcommand(chosen->spec.name);
  install_stop_handlers();
  // Progress is for jobs only. An unset TOVU_PROGRESS counts as "json", and any value except "off"
  // leaves it on.
  set_progress_enabled(chosen->kind == Kind::Job &&
                       env_text("TOVU_PROGRESS").value_or("json") != "off");
  // Keeps log lines, such as the one run_guess_kind writes, away from the stdout that carries the
  // single reply line.
  set_logs_to_stderr(chosen->kind != Kind::Job);

  Args args;
  try {
    // The subcommand name is dropped and only the words after it are parsed. A mistake here
    // returns at once, for every kind; no handler has run yet, so the cleanup below is not needed.
    args = parse_args(chosen->spec, std::vector<std::string>(words.begin() + 1, words.end()));
  } catch (const UsageError& e) {
    err_line(std::string("tovu ") + e.what());
    return kExitUsage;
  }
  // A job says why it stopped on its error line and exits with the code; a direct reply only
  // writes to stderr and exits 0 (the app reads its reply line, not its status).
  const bool job = chosen->kind == Kind::Job;
  auto failed = [job](const std::string& message, int code) {
    job ? error_line(message) : err_line(message);
    return job ? code : 0;
  };
  int code = 0;
  try {
    // Runs before the handler, so it can't touch partial files that this job is about to create.
    if (job) remove_stale_partials();
    code = chosen->run(args);
  } catch (const UsageError& e) {
    err_line(std::string("tovu ") + e.what());
    code = kExitUsage;
  } catch (const JobError& e) {
    // A JobError brings its own exit code, which only a job passes on; for the other kinds
    // failed() turns it into 0.
    code = failed(e.message, e.code);
  } catch (const sql::Error& e) {
    // The databases live in the work folder: a drive there that takes no more is named.
    code = failed(work_folder_trouble_text(kWorkFilesNotSaved)
                      .value_or("Tovu's database can't be used (" + std::string(e.what()) + ")."),
                  kExitDatabase);
  } catch (const std::exception& e) {
    code = failed("Something went wrong inside Tovu (" + std::string(e.what()) + ").", 1);
  }
  // What a failed job left registered (files in place that no record names yet) goes before the
  // folders it made, which are removed only when empty.
  remove_registered_temps();
  end_made_notes();
  settle_folders_made(code != 0);
  return code;
}

}  // namespace tovu::standin
