/*
 * Starts programs, collects their output, and waits for them or kills them. ChildProcess::start
 * prepares everything in the parent, clones a child that shares its memory, and learns through a
 * report pipe whether the exec worked; run_to_end goes on from there to the child's exit. Once a
 * child is reaped its status is kept in status_ and later waits answer from it, because the
 * process id may by then belong to another process. For the same reason the kills are sent before
 * the reap.
 */
#include "lib/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#ifndef CLOSE_RANGE_CLOEXEC
// For C library headers that lack the flag; the number has to match the kernel's.
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

extern char** environ;

namespace tovu {
namespace {

std::string os_error_text(int error_number) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may or may not be in the buffer.
  return ::strerror_r(error_number, buffer, sizeof buffer);
}

[[noreturn]] void throw_os_error(int error_number) {
  throw ChildError(error_number, os_error_text(error_number));
}

// A child ended by a signal gets the code a shell would show: SIGKILL is 9, so the code is 137 and
// the signal 9. A normal exit keeps its own code, with signal 0.
ExitStatus decode_status(int raw) {
  if (WIFSIGNALED(raw)) return ExitStatus{128 + WTERMSIG(raw), WTERMSIG(raw)};
  return ExitStatus{WEXITSTATUS(raw), 0};
}

UniqueFd open_dev_null(int flags) {
  int fd = ::open("/dev/null", flags | O_CLOEXEC);
  if (fd < 0) throw_os_error(errno);
  return UniqueFd(fd);
}

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

Pipe make_pipe() {
  int fds[2];
  // Close-on-exec is set as the pipe is made, so a child started by another thread at that moment
  // cannot carry an end into its program. A stray write end would keep the reader from ever seeing
  // the end of the stream.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw_os_error(errno);
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// In the child, before exec: async-signal-safe calls only.
[[noreturn]] void child_fail(int report_fd) {
  // Taken first, since the write may change errno. _exit is used rather than exit because exit
  // handlers and stdio buffers here belong to the parent, whose memory this is.
  int error_number = errno;
  ssize_t ignored = ::write(report_fd, &error_number, sizeof error_number);
  (void)ignored;
  ::_exit(127);
}

// Moves fd out of the range 0-2 so that placing another stream cannot overwrite it.
int lift_fd(int fd, int report_fd) {
  // With out_fd 0 and in_fd 5, placing 5 on 0 would destroy the output descriptor before it is
  // placed on 1; lifted to 3 or above it survives. A -1, for a stream left as inherited, passes
  // through.
  if (fd < 0 || fd > 2) return fd;
  int lifted = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (lifted < 0) child_fail(report_fd);
  return lifted;
}

void place_fd(int source, int target, int report_fd) {
  if (source < 0) return;
  // dup2 leaves close-on-exec off on the target, so the stream survives the exec. That needs
  // source and target to differ, which lift_fd ensures by moving sources above 2.
  if (::dup2(source, target) < 0) child_fail(report_fd);
}

// Points into locals of ChildProcess::start. They stay valid because CLONE_VFORK holds that thread
// until the child execs or exits. A stream descriptor of -1 means the parent's own stream is
// inherited.
struct ChildPlan {
  const char* program;
  char* const* argv;
  char* const* envp;
  const char* cwd;
  int in_fd, out_fd, err_fd, report_fd;
  bool own_group, die_with_parent, lower_priority;
  pid_t parent;
};

// The child until it execs. It shares the parent's memory, so it writes nothing but its own
// stack, and makes async-signal-safe calls only.
int child_main(void* raw) {
  const ChildPlan& plan = *static_cast<const ChildPlan*>(raw);
  int report_fd = plan.report_fd;
  struct sigaction defaults;
  std::memset(&defaults, 0, sizeof defaults);
  defaults.sa_handler = SIG_DFL;
  // Comes before the signals are unblocked: a handler of the parent running here would work on the
  // parent's live data. It also undoes ignored signals, which would otherwise stay ignored after
  // the exec. Results are not checked, as the C library refuses the few numbers it reserves for
  // itself.
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &defaults, nullptr);
  }
  // The signal mask survives an exec, so without this the program would start with every signal
  // blocked, SIGTERM among them.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (plan.own_group && ::setpgid(0, 0) != 0) child_fail(report_fd);
  if (plan.die_with_parent) {
    // The kernel sends this signal when the thread that called start ends, not just when the whole
    // process does, so that thread has to outlive the child.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) child_fail(report_fd);
    // The death signal covers only a parent that dies from now on. One that died before the prctl
    // has already been replaced as parent, which getppid shows.
    if (::getppid() != plan.parent) ::_exit(127);
  }
  if (plan.lower_priority) {
    // -1 can also be a real result: from a niceness of -11, adding 10 gives -1. Only errno,
    // cleared beforehand, tells that from a failure.
    errno = 0;
    if (::nice(10) == -1 && errno != 0) child_fail(report_fd);
  }
  // The report pipe is lifted first, so later failures go to a descriptor that no placing can
  // overwrite. All four are lifted before the first is placed.
  report_fd = lift_fd(report_fd, report_fd);
  int in_fd = lift_fd(plan.in_fd, report_fd);
  int out_fd = lift_fd(plan.out_fd, report_fd);
  int err_fd = lift_fd(plan.err_fd, report_fd);
  place_fd(in_fd, 0, report_fd);
  place_fd(out_fd, 1, report_fd);
  place_fd(err_fd, 2, report_fd);
  // Nothing else of the parent's reaches the program (databases, sockets, other pipes).
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  // The report pipe is still open here, being only marked to close at the exec, so a failed chdir
  // or execve can be told to the parent. A relative program path is resolved after this step, from
  // the new folder.
  if (plan.cwd != nullptr && ::chdir(plan.cwd) != 0) child_fail(report_fd);
  ::execve(plan.program, plan.argv, plan.envp);
  child_fail(report_fd);
}

}  // namespace

Environment Environment::current() {
  Environment env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    env.entries_.emplace_back(*entry);
  }
  return env;
}

namespace {
bool entry_has_name(const std::string& entry, std::string_view name) {
  // The size test keeps the index below in range, and the "=" keeps PATH from matching PATHEXT=x.
  return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
         entry[name.size()] == '=';
}
}  // namespace

std::optional<std::string> Environment::get(std::string_view name) const {
  for (const auto& entry : entries_) {
    if (entry_has_name(entry, name)) return entry.substr(name.size() + 1);
  }
  return std::nullopt;
}

void Environment::set(std::string_view name, std::string_view value) {
  std::string entry = std::string(name) + "=" + std::string(value);
  bool placed = false;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (entry_has_name(*it, name)) {
      // The first entry of the name is replaced in place and further ones are dropped: setting A
      // to 9 in A=1, B=2, A=3 leaves A=9, B=2.
      if (placed) {
        it = entries_.erase(it);
        continue;
      }
      *it = entry;
      placed = true;
    }
    ++it;
  }
  if (!placed) entries_.push_back(std::move(entry));
}

void Environment::unset(std::string_view name) {
  std::erase_if(entries_, [&](const std::string& entry) { return entry_has_name(entry, name); });
}

std::optional<std::filesystem::path> find_in_path(const std::string& name) {
  if (name.empty()) return std::nullopt;
  // A name with a slash is a path already and is returned unchecked; if it cannot be run, the exec
  // reports it.
  if (name.find('/') != std::string::npos) return std::filesystem::path(name);
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest(path);
  while (true) {
    size_t colon = rest.find(':');
    std::string_view entry = rest.substr(0, colon);
    // By convention an empty PATH entry means the current folder. It is skipped here, so a program
    // is not picked up from wherever the process happens to stand.
    if (!entry.empty()) {
      std::string candidate = std::string(entry) + "/" + name;
      struct stat info;
      // The test for a regular file is needed because a folder one may enter passes the X_OK check
      // too.
      if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0) {
        return std::filesystem::path(candidate);
      }
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

// Throws ChildError when the program cannot be found, set up or executed; a program that did start
// tells of its own failures through its exit status.
ChildProcess ChildProcess::start(const ChildSpec& spec) {
  if (spec.argv.empty() || spec.argv[0].empty()) throw_os_error(ENOENT);
  std::string program = spec.argv[0];
  if (spec.search_path) {
    // Searched along this process's PATH, even when spec.env holds another.
    auto found = find_in_path(program);
    if (!found) throw_os_error(ENOENT);
    program = found->string();
  }

  // Everything the child needs is prepared here: before its exec it may not allocate.
  std::vector<char*> argv;
  // These pointers, and those in envp, borrow the strings of spec and of the local env, so neither
  // may change before the clone returns.
  for (const auto& arg : spec.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  Environment env = spec.env ? *spec.env : Environment::current();
  std::vector<char*> envp;
  for (const auto& entry : env.entries()) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  std::string cwd = spec.cwd ? spec.cwd->string() : std::string();

  UniqueFd stdin_null;
  if (spec.stdin_fd < 0 && spec.stdin_mode == StdinMode::Null) {
    stdin_null = open_dev_null(O_RDONLY);
  }
  UniqueFd out_null;
  if (spec.stdout_mode == OutputMode::Null || spec.stderr_mode == OutputMode::Null) {
    out_null = open_dev_null(O_WRONLY);
  }
  Pipe out_pipe, err_pipe;
  if (spec.stdout_mode == OutputMode::Pipe) out_pipe = make_pipe();
  if (spec.stderr_mode == OutputMode::Pipe) err_pipe = make_pipe();
  Pipe report = make_pipe();

  int in_fd = spec.stdin_fd >= 0 ? spec.stdin_fd : stdin_null.get();
  int out_fd = spec.stdout_mode == OutputMode::Pipe   ? out_pipe.write.get()
               : spec.stdout_mode == OutputMode::Null ? out_null.get()
                                                      : -1;
  int err_fd = spec.stderr_mode == OutputMode::Pipe   ? err_pipe.write.get()
               : spec.stderr_mode == OutputMode::Null ? out_null.get()
                                                      : -1;
  ChildPlan plan;
  plan.program = program.c_str();
  plan.argv = argv.data();
  plan.envp = envp.data();
  plan.cwd = cwd.empty() ? nullptr : cwd.c_str();
  plan.in_fd = in_fd;
  plan.out_fd = out_fd;
  plan.err_fd = err_fd;
  plan.report_fd = report.write.get();
  plan.own_group = spec.own_process_group;
  plan.die_with_parent = spec.die_with_parent;
  plan.lower_priority = spec.lower_priority;
  plan.parent = ::getpid();

  // The child borrows this process's memory until it execs, instead of copying its page
  // tables the way fork does: the window process is large, and a fork there stalls every
  // thread with copy-on-write faults for a while after. This thread waits meanwhile, and no
  // signal handler of ours may run in the child, so every signal stays blocked until the
  // child has set its own to their defaults.
  constexpr size_t kStackSize = 64 * 1024;
  std::unique_ptr<char[]> stack(new char[kStackSize]);
  sigset_t all, before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  // The stack grows downwards, so the child is given its upper end. The call returns once the
  // child has execed or exited, after which the stack and plan are free to go.
  pid_t pid = ::clone(child_main, stack.get() + kStackSize, CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
  int clone_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (pid < 0) throw_os_error(clone_error);

  if (spec.own_process_group) ::setpgid(pid, pid);  // also from here, so no race with kill
  // The parent's write ends must be closed before the read below. With its own copy of the report
  // pipe open, the read would never see the end and start would hang; the output readers would
  // wait in the same way.
  report.write.reset();
  out_pipe.write.reset();
  err_pipe.write.reset();
  int error_number = 0;
  ssize_t got;
  do {
    got = ::read(report.read.get(), &error_number, sizeof error_number);
  } while (got < 0 && errno == EINTR);
  // A successful exec closes the report pipe and the read gives 0 bytes; a whole int is the errno
  // of the step that failed. That child is reaped here, because no ChildProcess owns it yet.
  if (got == static_cast<ssize_t>(sizeof error_number)) {
    int raw;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    throw_os_error(error_number);
  }

  ChildProcess child;
  child.pid_ = pid;
  child.own_group_ = spec.own_process_group;
  child.stdout_ = std::move(out_pipe.read);
  child.stderr_ = std::move(err_pipe.read);
  return child;
}

// The source is left with pid -1 and no status, so its destructor does not kill the child that
// moved here.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      own_group_(other.own_group_),
      status_(std::exchange(other.status_, std::nullopt)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The child held until now is killed and reaped before the other one is taken over.
    destroy();
    pid_ = std::exchange(other.pid_, -1);
    own_group_ = other.own_group_;
    status_ = std::exchange(other.status_, std::nullopt);
    stdout_ = std::move(other.stdout_);
    stderr_ = std::move(other.stderr_);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  destroy();
}

void ChildProcess::destroy() noexcept {
  stdout_.reset();
  stderr_.reset();
  // A child that was not waited for is killed along with its group. The wait inside can throw, and
  // an exception leaving a noexcept function would end the whole process.
  if (pid_ > 0 && !status_) {
    try {
      kill_group();
    } catch (...) {
    }
  }
  pid_ = -1;
}

std::optional<ExitStatus> ChildProcess::try_wait() {
  if (status_) return status_;
  int raw = 0;
  pid_t got;
  do {
    got = ::waitpid(pid_, &raw, WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got < 0) throw_os_error(errno);
  if (got == 0) return std::nullopt;
  status_ = decode_status(raw);
  return status_;
}

std::optional<ExitStatus> ChildProcess::try_wait_group() {
  // Without a group of its own the child has no followers that may be killed, so a plain wait will
  // do.
  if (status_ || !own_group_) return try_wait();
  siginfo_t info;
  // Cleared because si_pid is the answer: it stays 0 while the child runs. WNOWAIT then leaves an
  // ended child unreaped, so what remains of its group can be killed before wait() collects it.
  std::memset(&info, 0, sizeof info);
  int rc;
  do {
    rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) throw_os_error(errno);
  if (info.si_pid == 0) return std::nullopt;
  ::kill(-pid_, SIGKILL);  // the child is not reaped yet, so the group id is still ours
  return wait();
}

ExitStatus ChildProcess::wait() {
  if (status_) return *status_;
  int raw = 0;
  pid_t got;
  do {
    got = ::waitpid(pid_, &raw, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) throw_os_error(errno);
  status_ = decode_status(raw);
  return *status_;
}

std::optional<ExitStatus> ChildProcess::wait_for(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // Also needed before the descriptor is asked for: a child already reaped answers from status_,
  // and its id may name another process by now.
  if (auto status = try_wait()) return status;
  // Where the kernel gives process descriptors, sleep on the child's and wake the moment it
  // ends rather than at the next step of a polling loop.
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd >= 0) {
    UniqueFd child(pidfd);
    while (true) {
      // Rounded up, since 0.4 ms rounded down to 0 would make poll return at once and spin until
      // the deadline.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline -
                                                               std::chrono::steady_clock::now());
      pollfd ended{child.get(), POLLIN, 0};
      int ready = left.count() > 0
                      ? ::poll(&ended, 1, static_cast<int>(std::min<int64_t>(left.count(), 1 << 30)))
                      : 0;
      if (ready < 0 && errno == EINTR) continue;
      if (auto status = try_wait()) return status;
      // Checked after try_wait, so a child that ends right at the limit still counts as ended. A
      // poll that returns early, its wait being capped to fit an int, goes round again.
      if (ready <= 0 && std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      if (ready < 0) break;  // fall back to polling below
    }
  }
  while (true) {
    if (auto status = try_wait()) return status;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return std::nullopt;
    // Sleeps 5 ms at most, and with 2 ms left only those 2, so the limit is not overrun by a whole
    // step.
    auto step =
        std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(5));
    std::this_thread::sleep_for(step);
  }
}

// SIGTERM goes to the child alone, not to its group. Returns once the child has ended or the grace
// is over without saying which; both callers follow with a kill, which also reaches group members
// left behind.
void ChildProcess::ask_to_stop(std::chrono::milliseconds grace) {
  ::kill(pid_, SIGTERM);
  // Looked at without reaping it: until it is reaped its group id is still ours to kill.
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (std::chrono::steady_clock::now() < deadline) {
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    int rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0 || info.si_pid != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void ChildProcess::kill_whole_group() {
  // Until the child is reaped its id cannot be reused, so the group is still ours.
  if (own_group_) ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
}

ExitStatus ChildProcess::stop_group(std::chrono::milliseconds grace) {
  if (status_) return *status_;
  ask_to_stop(grace);
  return kill_group();
}

std::optional<ExitStatus> ChildProcess::stop_group_or_let_go(
    std::chrono::milliseconds grace, std::chrono::milliseconds reaped_within,
    std::function<void()> once_reaped) {
  if (status_) return status_;
  ask_to_stop(grace);
  kill_whole_group();
  // When this call returns a status from here, once_reaped is not called; it runs only on the
  // detached thread below.
  if (auto status = wait_for(reaped_within)) return status;
  try {
    // The id is copied because this object may be gone before the child is reaped. The same goes
    // for once_reaped: whatever it refers to must live until the thread has called it.
    std::thread([pid = pid_, once_reaped = std::move(once_reaped)] {
      int raw;
      while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
      }
      if (once_reaped) once_reaped();
    }).detach();
  } catch (const std::system_error&) {
    return wait();  // no thread to leave it to: nothing for it but to wait here
  }
  // Answered from here on as a killed child, so that nothing here waits on that id again.
  pid_ = -1;
  status_ = ExitStatus{128 + SIGKILL, SIGKILL};
  return std::nullopt;
}

// Gives the child up without a signal or a wait; pid -1 keeps the destructor from killing it.
// Someone else in this process has to reap it, or it stays a zombie after its end.
void ChildProcess::release() noexcept {
  stdout_.reset();
  stderr_.reset();
  pid_ = -1;
  status_.reset();
}

ExitStatus ChildProcess::kill_group() {
  if (status_) return *status_;
  kill_whole_group();
  return wait();
}

std::string read_all(int fd) {
  std::string out;
  char buffer[8192];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A read error ends the text just as the end of the stream does, and what was read so far is
    // returned.
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

std::optional<std::string> LineReader::next() {
  // Marks how much of pending_ holds no newline, so a long line arriving in pieces is not searched
  // again from its start.
  size_t scanned = 0;
  while (true) {
    size_t end = pending_.find('\n', scanned);
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    scanned = pending_.size();
    // A last line without a newline is still handed out, once: "ab\r\ncd" gives "ab", then "cd",
    // then none.
    if (done_) {
      if (pending_.empty()) return std::nullopt;
      return std::exchange(pending_, std::string());
    }
    char buffer[8192];
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      done_ = true;
    } else {
      pending_.append(buffer, static_cast<size_t>(n));
    }
  }
}

Completed run_to_end(ChildSpec spec, std::optional<std::chrono::milliseconds> limit) {
  spec.stdout_mode = OutputMode::Pipe;
  spec.stderr_mode = OutputMode::Pipe;
  // This thread waits for the child to its end, so the child may die with it: nothing run
  // to its end outlives a process that is killed meanwhile.
  spec.die_with_parent = true;
  auto deadline = limit ? std::chrono::steady_clock::now() + *limit
                        : std::chrono::steady_clock::time_point::max();
  auto remaining_ms = [&]() -> int {
    if (!limit) return -1;
    // Rounds down, so less than a whole millisecond left counts as time run out.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left.count(), 1 << 30));
  };

  ChildProcess child = ChildProcess::start(spec);
  UniqueFd out = child.take_stdout();
  UniqueFd err = child.take_stderr();
  Completed result;
  pollfd fds[2] = {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  char buffer[8192];
  // Both streams are read together, because a child blocked on one full pipe would never finish
  // the other. A stream ends only when every process holding it has closed it, so a grandchild can
  // keep this loop going after the child's exit.
  while (open > 0) {
    int wait_ms = remaining_ms();
    if (limit && wait_ms == 0) {
      result.timed_out = true;
      break;
    }
    int ready = ::poll(fds, 2, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // poll skips a negative descriptor, so the ended stream stops waking it while the other
        // keeps its index in fds and sinks.
        fds[i].fd = -1;
        --open;
      } else {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      }
    }
  }
  // A child can close both streams and run on, so what is left of the limit applies to its exit as
  // well.
  if (!result.timed_out) {
    if (limit) {
      if (auto status = child.wait_for(std::chrono::milliseconds(remaining_ms()))) {
        result.status = *status;
        return result;
      }
      result.timed_out = true;
    } else {
      result.status = child.wait();
      return result;
    }
  }
  // Reached after a timeout, or when poll itself failed; the output collected so far is kept in
  // the result.
  result.status = child.kill_group();
  return result;
}

}  // namespace tovu
