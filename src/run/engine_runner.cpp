#include "run/engine_runner.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <variant>

#include "run/engine_location.hpp"
#include "run/engine_output.hpp"
#include "command/run_state.hpp"

namespace tovu {
namespace {

constexpr std::chrono::milliseconds kWatchInterval{120};

std::optional<std::string> joined(const std::vector<std::string>& lines) {
  if (lines.empty()) return std::nullopt;
  std::string text;
  for (const auto& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

// May the new job pre-empt the running one?
bool may_preempt(const EngineJob& job, const RunningJob& running) {
  if (job.background) return running.background;
  return running.yieldable && (!job.yieldable || running.background);
}

struct Started {
  uint64_t run_id;
  std::shared_ptr<std::atomic<bool>> yielded;
  UniqueFd out;
  UniqueFd err;
};

// How long the runner waits for the engine's output to end once the engine has ended, and once
// it has been stopped: a stopped engine that cannot end yet (a file of its open on a drive that
// stopped answering) keeps its output open, and its job is over all the same.
constexpr std::chrono::seconds kOutputAwaited{5};
constexpr std::chrono::seconds kStoppedOutputAwaited{1};

// The two reader threads of one job. Joined once the engine's output has ended; otherwise (the
// output still open past its wait, or the run state cannot be trusted) they are left to finish
// by themselves, since they own everything they use.
struct Readers {
  struct Ended {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
  };
  std::thread out;
  std::thread err;
  std::shared_ptr<Ended> ended = std::make_shared<Ended>();

  // `read`, then a word that it has ended.
  template <class F>
  auto telling_its_end(F read) {
    return [read = std::move(read), ended = ended]() mutable {
      read();
      std::lock_guard lock(ended->mutex);
      ++ended->count;
      ended->changed.notify_all();
    };
  }
  void join_within(std::chrono::milliseconds limit) {
    std::unique_lock lock(ended->mutex);
    if (!ended->changed.wait_for(lock, limit, [&] { return ended->count == 2; })) return;
    lock.unlock();
    if (out.joinable()) out.join();
    if (err.joinable()) err.join();
  }
  ~Readers() {
    if (out.joinable()) out.detach();
    if (err.joinable()) err.detach();
  }
};

// What the runner sees when it looks at the slot.
struct Look {
  enum class Phase { Running, Gone, Ended, QueryFailed } phase = Phase::Running;
  bool yielded = false;
  ExitStatus status;
  std::string error;
};

}  // namespace


static std::string stopped_partway(int32_t code) {
  return "Tovu stopped partway (code " + std::to_string(code) + ") without saying why.";
}

std::optional<std::string> build_failure_detail(int32_t code,
                                                const std::vector<std::string>& stdout_tail,
                                                const std::vector<std::string>& stderr_tail,
                                                const std::optional<std::string>& said,
                                                bool killed) {
  if (code == 0) return std::nullopt;
  if (said) return said;
  // Killed from outside (the out-of-memory killer, say): its last lines are not why it stopped.
  if (killed) return stopped_partway(code);
  auto out = joined(stdout_tail);
  auto err = joined(stderr_tail);
  if (out && err) return *out + "\n\n" + *err;
  if (out) return out;
  if (err) return err;
  return stopped_partway(code);
}

RunOutcome run_engine(const EngineJob& job) {
  App& app = job.app;
  RunState& state = run_state_of(app);
  // From here on (or from when it was asked for) a cancel ends this job, whichever step it is in.
  std::optional<RunState::Request> own;
  const RunState::Request& request = job.asked ? *job.asked : own.emplace(state);
  const RunOutcome cancelled{false, std::nullopt, "cancelled"};
  auto engine = locate_engine(app);
  if (!engine) throw CommandError(kNoEngineText);
  if (request.cancelled()) return cancelled;
  EngineCommand command = build_engine_command(app, *engine, job.args);
  if (job.background) command.env.set("TOVU_PROGRESS", "off");

  ChildSpec spec = child_spec_for(std::move(command));
  spec.lower_priority = job.background;
  spec.die_with_parent = true;  // this thread waits for the child to its end

  auto start = state.start_unless_cancelled(request, [&](RunState::Slot& slot)
                                                         -> std::variant<Started, CommandError> {
    if (slot) {
      if (!may_preempt(job, *slot)) return CommandError(kAlreadyWorkingText, FailureKind::Busy);
      RunState::Slot running = std::exchange(slot, std::nullopt);
      running->yielded->store(true);
      kill_process_tree(running->child);
    }
    std::optional<ChildProcess> child;
    try {
      child.emplace(ChildProcess::start(spec));
    } catch (const ChildError& e) {
      return CommandError(std::string("Tovu could not start its video engine. (") + e.what() + ")");
    }
    UniqueFd out = child->take_stdout();
    UniqueFd err = child->take_stderr();
    if (!out || !err) {
      kill_process_tree(*child);
      return CommandError(kNoHearingText);
    }
    Started started{take_run_id(), std::make_shared<std::atomic<bool>>(false), std::move(out),
                    std::move(err)};
    slot = RunningJob{std::move(*child), started.yielded, started.run_id, job.yieldable,
                      job.background, job.project, job.video};
    return started;
  });
  if (!start) throw CommandError(kSomethingWentWrong);
  if (!*start) return cancelled;
  if (auto* refusal = std::get_if<CommandError>(&**start)) throw *refusal;
  Started& started = std::get<Started>(**start);
  const uint64_t run_id = started.run_id;

  auto out_tail = std::make_shared<OutputTail>(kStdoutTailLines);
  auto err_tail = std::make_shared<OutputTail>(kStderrTailLines);
  Readers readers;
  try {
    readers.err = std::thread(readers.telling_its_end(
        [fd = std::move(started.err), tail = err_tail]() { collect_stderr_tail(fd.get(), *tail); }));
    readers.out = std::thread(readers.telling_its_end(
        [fd = std::move(started.out), tail = out_tail, events = job.events,
         background = job.background]() { read_progress_lines(fd.get(), *tail, events, background); }));
  } catch (const std::system_error&) {
    // Nobody would read its output: stop the job rather than let it block on a full pipe.
    state.with_slot([&](RunState::Slot& slot) {
      if (slot && slot->run_id == run_id) {
        kill_process_tree(slot->child);
        slot.reset();
      }
    });
    throw CommandError(kNoHearingText);
  }

  while (true) {
    auto look = state.with_slot([&](RunState::Slot& slot) {
      Look look;
      if (!slot || slot->run_id != run_id) {
        look.phase = Look::Phase::Gone;
        look.yielded = started.yielded->load();
        return look;
      }
      try {
        if (auto status = slot->child.try_wait_group()) {
          slot.reset();
          look.phase = Look::Phase::Ended;
          look.status = *status;
        }
      } catch (const ChildError& e) {
        // The system cannot tell whether the child still runs: stop it rather than leave an
        // engine nobody watches.
        kill_process_tree(slot->child);
        slot.reset();
        look.phase = Look::Phase::QueryFailed;
        look.error = e.what();
      }
      return look;
    });
    if (!look) throw CommandError(kSomethingWentWrong);
    if (look->phase == Look::Phase::Running) {
      std::this_thread::sleep_for(kWatchInterval);
      continue;
    }
    // Both readers end with the engine's output, so the detail holds its last lines.
    readers.join_within(look->phase == Look::Phase::Ended ? kOutputAwaited : kStoppedOutputAwaited);
    switch (look->phase) {
      case Look::Phase::Gone:
        return RunOutcome{false, std::nullopt, look->yielded ? "yielded" : "cancelled"};
      case Look::Phase::QueryFailed:
        throw CommandError(look->error);
      default: {
        int32_t code = look->status.code;
        return RunOutcome{code == 0, code,
                          build_failure_detail(code, out_tail->lines(), err_tail->lines(),
                                               out_tail->sentence(), look->status.signal != 0)};
      }
    }
  }
}

}  // namespace tovu
