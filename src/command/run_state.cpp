#include "command/run_state.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "command/sign_in_waits.hpp"
#include "command/stopped_jobs.hpp"

namespace tovu {
namespace {
std::atomic<uint64_t> run_counter{1};
// How long a job asked to stop has to end by itself before it is killed.
constexpr std::chrono::milliseconds kStopGrace{2000};
// How long a killed job is waited for before it is left to a thread of its own: one that had a
// file open on a drive that stopped answering cannot end until the drive answers.
constexpr std::chrono::milliseconds kKilledAwaited{1000};
void watch_exit_signals();
}  // namespace

uint64_t take_run_id() {
  return run_counter.fetch_add(1);
}

void kill_process_tree(ChildProcess& child) noexcept {
  try {
    // What it holds is noted first: once killed, it lets go of its files as it ends.
    std::shared_ptr<StoppedJob> stopped = child.reaped() ? nullptr : StoppedJob::note(child.pid());
    std::function<void()> once_reaped;
    if (stopped) once_reaped = [stopped] { stopped->clear(); };
    if (child.stop_group_or_let_go(kStopGrace, kKilledAwaited, std::move(once_reaped)) && stopped)
      StoppedJob::clear_on_own_thread(stopped);
  } catch (...) {
    // The child is gone already or cannot be waited for: nothing more to stop.
  }
}

RunState::Request::Request(RunState& state) : state_(state) {
  watch_exit_signals();
  state_.jobs_.with([this](Jobs& jobs) {
    ++jobs.asked;
    cancels_seen_ = jobs.cancels;
  });
}

RunState::Request::~Request() {
  try {
    state_.jobs_.with([](Jobs& jobs) { --jobs.asked; });
  } catch (...) {
  }
}

bool RunState::Request::cancelled() const {
  return state_.jobs_.with([this](Jobs& jobs) { return jobs.cancels != cancels_seen_; })
      .value_or(false);
}

Json RunState::job_payload(const Slot& slot) {
  if (!slot) return Json{{"running", false}};
  Json payload{{"running", true}, {"yieldable", slot->yieldable}, {"background", slot->background}};
  if (slot->video) payload["file_hash"] = *slot->video;
  return payload;
}

Json RunState::job_now() {
  auto payload = jobs_.with([](Jobs& jobs) { return job_payload(jobs.slot); });
  if (!payload) throw CommandError(kSomethingWentWrong);
  return *payload;
}

RunState::Telling::~Telling() {
  if (running_id(jobs_) == before_ || !jobs_.watcher) return;
  try {
    jobs_.watcher->emit(kEngineEvent, job_payload(jobs_.slot));
  } catch (...) {
    // The window is going: nobody is left to tell.
  }
}

void RunState::watch(std::shared_ptr<EventSink> watcher) {
  jobs_.with([&](Jobs& jobs) { jobs.watcher = std::move(watcher); });
}

std::optional<bool> RunState::stop_running_job() {
  return jobs_.with([](Jobs& jobs) {
    Telling telling(jobs);
    ++jobs.cancels;
    bool had = jobs.asked > 0 || jobs.slot.has_value();
    if (jobs.slot) {
      Slot job = std::exchange(jobs.slot, std::nullopt);
      kill_process_tree(job->child);
    }
    return had;
  });
}

RunState::Hold::~Hold() {
  if (!state_) return;
  try {
    state_->jobs_.with([](Jobs& jobs) { --jobs.holds; });
  } catch (...) {
  }
}

std::optional<RunState::Hold> RunState::hold_jobs() {
  auto held = jobs_.with([](Jobs& jobs) {
    if (jobs.slot && !jobs.slot->yieldable && !jobs.slot->background) return false;
    ++jobs.holds;
    return true;
  });
  if (!held || !*held) return std::nullopt;
  return Hold(*this);
}

bool RunState::cancel() {
  auto stopped = stop_running_job();
  if (!stopped) throw CommandError(kSomethingWentWrong);
  return *stopped;
}

bool RunState::stop_job_of(const std::string& project) {
  auto stopped = jobs_.with([&](Jobs& jobs) {
    Telling telling(jobs);
    if (!jobs.slot || jobs.slot->project != project) return false;
    Slot job = std::exchange(jobs.slot, std::nullopt);
    kill_process_tree(job->child);
    return true;
  });
  if (!stopped) throw CommandError(kSomethingWentWrong);
  return *stopped;
}

void RunState::stop_at_exit() noexcept {
  try {
    cancel_waiting_sign_ins();  // a sign-in waiting on the server must not hold up the exit
    stop_running_job();
  } catch (...) {
  }
}

namespace {
int exit_signal_pipe[2] = {-1, -1};
std::shared_ptr<RunState> exit_signal_state;
std::once_flag exit_watcher_once;
std::atomic<bool> exit_watcher_up{false};

void on_exit_signal(int sig) {
  // Until a job is first asked for there is nothing to stop: end as the watcher would.
  if (!exit_watcher_up.load()) ::_exit(128 + sig);
  int saved = errno;
  unsigned char byte = static_cast<unsigned char>(sig);
  ssize_t ignored = ::write(exit_signal_pipe[1], &byte, 1);
  (void)ignored;
  errno = saved;
}

// The thread that stops the job on an exit signal, started with the first job asked for, so
// that a command that never runs one starts no thread for it. The handler only wakes this
// thread, which may take locks and wait for the engine.
void watch_exit_signals() {
  if (!exit_signal_state) return;
  std::call_once(exit_watcher_once, [] {
    std::thread([state = exit_signal_state] {
      unsigned char sig = 0;
      ssize_t got;
      do {
        got = ::read(exit_signal_pipe[0], &sig, 1);
      } while (got < 0 && errno == EINTR);
      state->stop_at_exit();
      hand_over_stopped_jobs();
      ::_exit(128 + sig);
    }).detach();
    exit_watcher_up.store(true);
  });
}
}  // namespace

void stop_running_job_on_exit_signals(std::shared_ptr<RunState> state) {
  if (exit_signal_pipe[0] >= 0 || ::pipe2(exit_signal_pipe, O_CLOEXEC) != 0) return;
  exit_signal_state = std::move(state);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = on_exit_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

RunState& run_state_of(App& app) {
  if (!app.run_state) throw std::logic_error("the run state was used before it was placed");
  return *app.run_state;
}

}  // namespace tovu
