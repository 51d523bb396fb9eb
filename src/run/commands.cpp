/*
 * Registers the commands that give work to the engine, and those that watch or stop it. For an
 * engine job, the call's fields arrive in an argument struct, the handler checks them where needed
 * and builds a word list starting with the engine's verb, and run_job takes the list. Checks stand
 * before run_job, so a call they refuse starts nothing. cancel_run and engine_job build no list
 * and ask the app's run state directly.
 */
#include "run/commands.hpp"

#include "command/app.hpp"
#include "command/common_args.hpp"
#include "command/declare.hpp"
#include "command/run_state.hpp"
#include "folders/work_dir.hpp"
#include "run/engine_commands.hpp"
#include "run/engine_location.hpp"
#include "settings/settings_file.hpp"

namespace tovu {

namespace {

// fields pairs each outside name with its member. Because self is a template parameter, the same
// list can serve const and non-const objects.
struct ProposeArgs {
  std::vector<std::string> paths;
  uint32_t count = 0;
  static void fields(auto& self, auto&& field) {
    field("paths", self.paths);
    field("count", self.count);
  }
};

struct RestillArgs {
  int64_t still_id = 0;
  // The outside name is stillId, not still_id; renaming the member leaves the callers' side
  // unchanged.
  static void fields(auto& self, auto&& field) { field("stillId", self.still_id); }
};

struct MatchArgs {
  int64_t target_id = 0;
  uint32_t count = 0;
  static void fields(auto& self, auto&& field) {
    field("targetId", self.target_id);
    field("count", self.count);
  }
};

struct DetectArgs {
  std::vector<std::string> paths;
  double from_s = 0;
  static void fields(auto& self, auto&& field) {
    field("paths", self.paths);
    field("fromS", self.from_s);
  }
};

struct PrepareArgs {
  std::vector<std::string> paths;
  bool force = false;
  static void fields(auto& self, auto&& field) {
    field("paths", self.paths);
    field("force", self.force);
  }
};

struct FetchArgs {
  std::string url;
  bool update = false;
  static void fields(auto& self, auto&& field) {
    field("url", self.url);
    field("update", self.update);
  }
};

}  // namespace

void register_run_commands(Dispatcher& dispatcher) {
  dispatcher.add(command<PipelineArgs>("run_pipeline", Runs::Task, run_pipeline));

  dispatcher.add(command<ProposeArgs>(
      "propose_moments", Runs::Task, [](CallContext& call, const ProposeArgs& args) {
        // The result is not used, so this check can stop the command only by throwing. It has to
        // come before the list is built and run.
        check_sources(args.paths, kNothingToPropose);
        auto list = with_paths("propose", args.paths);
        list.insert(list.end(), {"--count", std::to_string(args.count)});
        return run_job(call, std::move(list), JobKind::Foreground);
      }));

  dispatcher.add(
      command<RestillArgs>("restill", Runs::Task, [](CallContext& call, const RestillArgs& args) {
        // held must stay a named local: run_job gets its address, and the hold lasts until the
        // handler returns.
        const ProjectHold held = hold_folder_of_still(call, args.still_id);
        return run_job(call, {"restill", std::to_string(args.still_id)}, JobKind::Foreground,
                       &held);
      }));

  dispatcher.add(command<MatchArgs>(
      "find_matches", Runs::Task, [](CallContext& call, const MatchArgs& args) {
        // Target 12 with count 5 gives the words match, 12, --count, 5.
        return run_job(call,
                       {"match", std::to_string(args.target_id), "--count",
                        std::to_string(args.count)},
                       JobKind::Foreground);
      }));

  dispatcher.add(command<DetectArgs>(
      "detect_people", Runs::Task, [](CallContext& call, const DetectArgs& args) {
        check_sources(args.paths, kNothingToLookThrough);
        auto list = with_paths("detect", args.paths);
        list.insert(list.end(), {"--from", detect_from_arg(args.from_s)});
        return run_job(call, std::move(list), JobKind::Yieldable);
      }));

  dispatcher.add(command<PrepareArgs>(
      "prepare_media", Runs::Task, [](CallContext& call, const PrepareArgs& args) {
        check_sources(args.paths, kNothingToPrepare);
        auto list = with_paths("prepare", args.paths);
        if (args.force) list.push_back("--force");
        // Settings are loaded on each call, so a changed hwaccel applies to the next job without a
        // restart. The flag is added only to turn it off.
        if (!load_settings().hwaccel) list.push_back("--no-hwaccel");
        return run_job(call, std::move(list), JobKind::Yieldable);
      }));

  dispatcher.add(
      command<FetchArgs>("fetch_link", Runs::Task, [](CallContext& call, const FetchArgs& args) {
        // The engine gets the link that checked_link returned, not the raw args.url.
        auto link = checked_link(args.url);
        if (!link) throw CommandError(kNotALink);
        std::vector<std::string> list = {"fetch", *link};
        if (args.update) list.push_back("--update");
        return run_job(call, std::move(list), JobKind::Foreground);
      }));

  dispatcher.add(
      command<PathsArgs>("guess_kind", Runs::Task, [](CallContext& call, const PathsArgs& args) {
        return guess_kind(call, args.paths);
      }));

  dispatcher.add(command("cancel_run", Runs::Task,
                         [](CallContext& call) { return run_state_of(call.app).cancel(); }));

  dispatcher.add(command("engine_job", Runs::Task,
                         [](CallContext& call) { return run_state_of(call.app).job_now(); }));

  // No engine found is a normal answer here, returned as an empty value and not as an error.
  dispatcher.add(command("pipeline_available", Runs::Task,
                         [](CallContext& call) -> std::optional<std::string> {
                           auto engine = locate_engine(call.app);
                           if (!engine) return std::nullopt;
                           return display_path(*engine);
                         }));
}

}  // namespace tovu
