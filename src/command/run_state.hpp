#pragma once
// The one engine job that may run at a time: one lock around one slot. The engine runner
// puts each job into the slot and decides under the lock whether a new job may pre-empt the
// running one; cancel_run and the exit handling take the job out and stop its process tree.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "command/app.hpp"
#include "command/command.hpp"
#include "lib/child_process.hpp"
#include "lib/guarded.hpp"

namespace tovu {

struct RunningJob {
  ChildProcess child;  // its output pipes already belong to the reader threads
  // Set when the job is pre-empted; the job's runner holds the same flag.
  std::shared_ptr<std::atomic<bool>> yielded;
  uint64_t run_id = 0;
  bool yieldable = false;
  bool background = false;
  // The project whose folder the job makes things in (it holds the project's job mark).
  std::optional<std::string> project;
  // The video the job works for, when it names one.
  std::optional<std::string> video;
};

// The event that tells the window what job the engine runs now, sent whenever the slot
// changes: {"running": false} or {"running": true, "yieldable": ..., "background": ...}, with
// "file_hash" when the job works for one video. A new
// job that is neither yieldable nor background is refused while a job runs that is neither.
inline constexpr const char* kEngineEvent = "tovu://engine";

class RunState {
 public:
  using Slot = std::optional<RunningJob>;

  // Where every change of the running job is told from now on (kEngineEvent), under the lock,
  // so that the changes arrive in the order they were made; null tells no one.
  void watch(std::shared_ptr<EventSink> watcher);
  // What kEngineEvent says of the job running now.
  static Json job_payload(const Slot& slot);
  // The same, read now: for a window that loads while a job runs, which has heard no change.
  // Throws CommandError with kSomethingWentWrong when the lock is unusable.
  Json job_now();

  // A job that has been asked for, from the moment its runner begins (before the engine is
  // found and checked) until the runner is done with it. A cancel in that time ends it too:
  // start_unless_cancelled then refuses to place it.
  class Request {
   public:
    explicit Request(RunState& state);
    ~Request();
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
    // True once a cancel has come since the job was asked for.
    bool cancelled() const;

   private:
    friend class RunState;
    RunState& state_;
    uint64_t cancels_seen_ = 0;
  };

  // Runs f(slot) under the lock; none when the lock is unusable (a holder failed).
  template <class F>
  auto with_slot(F&& f) {
    return jobs_.with([&](Jobs& jobs) {
      Telling telling(jobs);
      return f(jobs.slot);
    });
  }

  // Runs f(slot) under the lock unless a cancel has come since the request was made: then
  // the inner optional is empty and nothing runs. None when the lock is unusable. While a hold
  // (below) lasts, f waits for it to end, or for a cancel.
  template <class F>
  auto start_unless_cancelled(const Request& request, F&& f) {
    using R = std::invoke_result_t<F, Slot&>;
    return jobs_.with_when(
        [&](Jobs& jobs) { return jobs.holds == 0 || jobs.cancels != request.cancels_seen_; },
        [&](Jobs& jobs) -> std::optional<R> {
          if (jobs.cancels != request.cancels_seen_) return std::nullopt;
          Telling telling(jobs);
          return f(jobs.slot);
        });
  }

  // Keeps every engine job from starting, and so the running one from being pre-empted, for as
  // long as it lives, without keeping the lock: cancel_run, the exit and every look at the
  // state go on meanwhile. A rename holds one while it moves a project's files.
  class Hold {
   public:
    Hold(Hold&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
    Hold& operator=(Hold&&) = delete;
    ~Hold();

   private:
    friend class RunState;
    explicit Hold(RunState& state) : state_(&state) {}
    RunState* state_;
  };
  // A hold, unless a job runs that may not be interrupted (neither yieldable nor background)
  // or the lock is unusable: then none.
  std::optional<Hold> hold_jobs();

  // Takes the running job out and stops its process tree, still under the lock, so that no
  // job can start in between, and ends every job asked for before it that has not started
  // yet. True when a job was running or asked for. Throws CommandError with
  // kSomethingWentWrong when the lock is unusable.
  bool cancel();

  // The same stop for the application's exit; does nothing when the lock is unusable.
  void stop_at_exit() noexcept;

  // Takes the running job out and stops it as cancel does when it makes things in the
  // project's folder; any other job runs on. True when one was stopped. Throws CommandError with
  // kSomethingWentWrong when the lock is unusable.
  bool stop_job_of(const std::string& project);

 private:
  struct Jobs {
    Slot slot;
    uint64_t cancels = 0;  // how many cancels have come
    uint32_t asked = 0;    // requests alive
    uint32_t holds = 0;    // holds alive
    std::shared_ptr<EventSink> watcher;
  };
  // Tells the watcher, as it goes out of scope, when the running job is another than when it
  // was made (placed, ended, stopped or pre-empted). Made and ended under the lock.
  class Telling {
   public:
    explicit Telling(Jobs& jobs) : jobs_(jobs), before_(running_id(jobs)) {}
    ~Telling();
    Telling(const Telling&) = delete;
    Telling& operator=(const Telling&) = delete;

   private:
    static uint64_t running_id(const Jobs& jobs) { return jobs.slot ? jobs.slot->run_id : 0; }
    Jobs& jobs_;
    uint64_t before_;
  };
  std::optional<bool> stop_running_job();
  Guarded<Jobs> jobs_;
};

// The program-wide run counter: 1 for the first job that gets a running child, then 2...
uint64_t take_run_id();

// Stops the child and everything it started (its process group), within a few seconds: the
// engine is first asked to stop (SIGTERM), so that it clears away what it was writing, and
// killed with its group when it has not ended within a moment. A killed engine that cannot end
// yet (a file of its open on a drive that stopped answering) is not waited for: it is reaped on
// a thread of its own once the drive answers, and its slot is free meanwhile. The partial files
// and claims of names it held are removed once it has ended (StoppedJob), when it left them.
void kill_process_tree(ChildProcess& child) noexcept;

// For the command-line form: SIGINT, SIGTERM or SIGHUP stops the running job (with its whole
// process tree) before the process ends with 128 + the signal.
void stop_running_job_on_exit_signals(std::shared_ptr<RunState> state);

// The run state placed in the application; a programming error when it was never placed.
RunState& run_state_of(App& app);

}  // namespace tovu
