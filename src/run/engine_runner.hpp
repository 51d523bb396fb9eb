#pragma once
// Running one engine job: find and start the engine under the one-job rule, read its output
// on two threads, wait for it and resolve with its outcome.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command/app.hpp"
#include "command/command.hpp"
#include "command/run_state.hpp"
#include "lib/json.hpp"

namespace tovu {

inline constexpr const char* kNoEngineText =
    "Part of Tovu is missing, so it cannot make a cut. Reinstalling Tovu fixes it. (If you "
    "built Tovu yourself: run `uv sync`, or put the tovu CLI on PATH.)";
inline constexpr ContractSentence kAlreadyWorkingText{&SharedSentences::already_working};
inline constexpr const char* kNoHearingText = "Tovu could not hear back from its video engine.";

// What a command hands to the runner. A foreground job has neither flag, a yieldable job
// only `yieldable`, a background job (made ahead of need) both.
struct EngineJob {
  App& app;
  std::shared_ptr<EventSink> events;  // where tovu://progress goes; may be null
  std::vector<std::string> args;      // subcommand first
  bool yieldable = false;             // another job may pre-empt this one
  bool background = false;            // lower priority, silent, pre-empted by any job
  // The project whose folder the job makes things in, when it holds that project's job mark,
  // or whose clips file it writes: the project's deletion stops the job.
  std::optional<std::string> project = {};
  // The job as asked for before the runner began (while it waited for the project's mark):
  // a cancel since then ends it. None: asked for when the runner begins.
  const RunState::Request* asked = nullptr;
  // The video the job works for (its file hash), told to the window with the running job so
  // that it can say the work is this video's.
  std::optional<std::string> video = {};
};

struct RunOutcome {
  bool ok = false;
  std::optional<int32_t> code;
  std::optional<std::string> detail;  // "cancelled", "yielded", or why the engine failed
  static void fields(auto& self, auto&& field) {
    field("ok", self.ok);
    field("code", self.code);
    field("detail", self.detail);
  }
};

// None for code 0; else the sentence the engine said why it stopped in (its last error report),
// when it said one; else the stdout tail, then the stderr tail (each joined with "\n", the two
// with "\n\n"), or "Tovu stopped partway (code C) without saying why." when both are empty or
// the engine was `killed` by a signal from outside (its last lines are not why it stopped).
std::optional<std::string> build_failure_detail(int32_t code,
                                                const std::vector<std::string>& stdout_tail,
                                                const std::vector<std::string>& stderr_tail,
                                                const std::optional<std::string>& said = {},
                                                bool killed = false);

// Runs the job to its end on the calling thread, with no time limit. Throws CommandError with
// a sentence for the user when the job cannot run (no engine, refused, cannot start); a job
// stopped by cancel_run or at exit resolves "cancelled", a pre-empted job "yielded".
RunOutcome run_engine(const EngineJob& job);

}  // namespace tovu
