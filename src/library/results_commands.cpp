/*
 * Connects the results and cuts_made commands to the library's readers. Each handler opens the
 * database, passes on the project's or projects' forgotten-runs mark and the app's file grants,
 * and returns what the reader built.
 */
#include "library/results_commands.hpp"

#include "command/app.hpp"
#include "command/declare.hpp"
#include "cuts/cut_rules.hpp"
#include "library/cuts_made.hpp"
#include "library/forgotten.hpp"
#include "library/results.hpp"

namespace tovu {
namespace {

struct ResultsArgs {
  std::string file_hash;
  std::optional<int64_t> run_id;
  static void fields(auto& self, auto&& field) {
    field("fileHash", self.file_hash);
    field("runId", self.run_id);
  }
};

library::Results results_command(CallContext& call, const ResultsArgs& args) {
  // Opening the database happens inside the wrapper too, so a failure to open is handled like a
  // failed query.
  return cuts::in_database_words([&] {
    EngineDb db = cuts::open_cut_db();
    return library::project_results(db, args.file_hash, args.run_id,
                                    library::forgotten_runs_mark(args.file_hash),
                                    call.app.grants.get());
  });
}

struct CutsMadeArgs {
  std::optional<uint32_t> limit;
  std::optional<int64_t> before_run;
  static void fields(auto& self, auto&& field) {
    field("limit", self.limit);
    field("beforeRun", self.before_run);
  }
};

std::vector<library::CutRow> cuts_made_command(CallContext& call, const CutsMadeArgs& args) {
  return cuts::in_database_words([&]() -> std::vector<library::CutRow> {
    // Here a database that doesn't exist yet is an ordinary case and gives an empty list.
    std::optional<EngineDb> db = cuts::open_db_if_made();
    if (!db) return {};
    return library::cuts_made(*db, library::build_forgotten_runs_json(), call.app.grants.get(),
                              {args.limit, args.before_run});
  });
}

}  // namespace

void register_results_commands(Dispatcher& dispatcher) {
  // The argument type given here must be the one its handler takes.
  dispatcher.add(command<ResultsArgs>("results", Runs::Task, results_command));
  dispatcher.add(command<CutsMadeArgs>("cuts_made", Runs::Task, cuts_made_command));
}

}  // namespace tovu
