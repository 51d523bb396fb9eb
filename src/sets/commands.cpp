/*
 * Connects the judging commands to the functions that do the work. The arguments are read into a
 * struct through its fields list, and the handler passes them on unchanged, so checks such as
 * whether a verdict is a known word happen in the called function. The two commands that change a
 * verdict return nothing; the others return what the function gives.
 */
#include "sets/commands.hpp"

#include "command/common_args.hpp"
#include "command/declare.hpp"
#include "sets/candidate_sets.hpp"
#include "sets/verdicts.hpp"

namespace tovu {
namespace {

// Batch and ordinal pick the proposal. The hash may be that of a reel, since the lookup goes
// through the reel's members.
struct ProposalArgs {
  std::string file_hash;
  std::string batch;
  int64_t ordinal = 0;
  static void fields(auto& self, auto&& field) {
    field("fileHash", self.file_hash);
    field("batch", self.batch);
    field("ordinal", self.ordinal);
  }
};

// The two times are optional and count only for a "yes" that has both, with the start before the
// end; otherwise the label takes the proposal's own span.
struct VerdictArgs {
  std::string file_hash;
  std::string batch;
  int64_t ordinal = 0;
  std::string verdict;
  std::optional<double> start_s;
  std::optional<double> end_s;
  static void fields(auto& self, auto&& field) {
    field("fileHash", self.file_hash);
    field("batch", self.batch);
    field("ordinal", self.ordinal);
    field("verdict", self.verdict);
    field("startS", self.start_s);
    field("endS", self.end_s);
  }
};

}  // namespace

void register_sets_commands(Dispatcher& dispatcher) {
  dispatcher.add(command<FileHashArgs>(
      "proposals", Runs::Task,
      [](CallContext&, const FileHashArgs& a) { return sets::proposals(a.file_hash); }));
  dispatcher.add(command<NoArgs>("pending_proposals", Runs::Task, [](CallContext&, const NoArgs&) {
    return sets::pending_proposals();
  }));
  dispatcher.add(
      command<VerdictArgs>("set_verdict", Runs::Task, [](CallContext&, const VerdictArgs& a) {
        sets::set_verdict(a.file_hash, a.batch, a.ordinal, a.verdict, a.start_s, a.end_s);
      }));
  dispatcher.add(
      command<ProposalArgs>("clear_verdict", Runs::Task, [](CallContext&, const ProposalArgs& a) {
        sets::clear_verdict(a.file_hash, a.batch, a.ordinal);
      }));
  dispatcher.add(command<NoArgs>("judge_sets", Runs::Task, [](CallContext&, const NoArgs&) {
    return sets::judge_sets();
  }));
  dispatcher.add(command<NoArgs>("agreement", Runs::Task, [](CallContext&, const NoArgs&) {
    return sets::agreement();
  }));
}

}  // namespace tovu
