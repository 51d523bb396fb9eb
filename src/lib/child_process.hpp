#pragma once
// Child processes without a shell: an argument vector, an explicit environment, pipes or
// inherited or discarded output, optionally in a process group of its own at a lower
// priority. The child borrows the parent's memory until it execs (no copy of a large
// process's page tables) and runs only async-signal-safe calls before then; the argument
// and environment arrays are built beforehand.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/unique_fd.hpp"

namespace tovu {

// An environment as NAME=value entries, in order; names are case-sensitive.
class Environment {
 public:
  Environment() = default;
  // The environment of this process as it is now.
  static Environment current();
  std::optional<std::string> get(std::string_view name) const;
  // Replaces the value when the name is present, else appends it.
  void set(std::string_view name, std::string_view value);
  void unset(std::string_view name);
  const std::vector<std::string>& entries() const { return entries_; }

 private:
  std::vector<std::string> entries_;
};

enum class StdinMode { Null, Inherit };
enum class OutputMode { Pipe, Inherit, Null };

struct ChildSpec {
  // argv[0] is the program: a path, or a bare name looked up in this process's PATH when
  // search_path is set. No shell is involved.
  std::vector<std::string> argv;
  bool search_path = false;
  // The child's whole environment; none inherits this process's.
  std::optional<Environment> env;
  std::optional<std::filesystem::path> cwd;
  StdinMode stdin_mode = StdinMode::Null;
  // When set, this open descriptor becomes the child's standard input instead of what
  // stdin_mode says; it stays open here and is not closed by the start.
  int stdin_fd = -1;
  OutputMode stdout_mode = OutputMode::Pipe;
  OutputMode stderr_mode = OutputMode::Pipe;
  // The child leads a new process group, so kill_group() reaches everything it starts
  // (unless a descendant leaves the group on purpose).
  bool own_process_group = false;
  // nice +10.
  bool lower_priority = false;
  // SIGKILL when the *thread* that started the child ends (Linux ties the signal to the
  // creating thread): set it only from a thread that outlives the child, as a blocking
  // runner does.
  bool die_with_parent = false;
};

// How a child ended: its exit code, or the signal that ended it.
struct ExitStatus {
  int code = 0;    // the exit code, or 128 + the signal
  int signal = 0;  // 0 when the child exited by itself
  bool success() const { return signal == 0 && code == 0; }
};

// A child could not be started, or the system refused a question about it. what() is the
// operating system's error text.
struct ChildError : std::runtime_error {
  ChildError(int error_number, const std::string& text)
      : std::runtime_error(text), error_number(error_number) {}
  int error_number;
};

// A started child. It is always reaped: a child still running when its ChildProcess is
// destroyed is killed (with its group when it has one) and waited for.
class ChildProcess {
 public:
  // Throws ChildError with the operating system's text when the child cannot be started
  // (a missing program, one that is not executable, a working folder that does not exist).
  static ChildProcess start(const ChildSpec& spec);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  bool has_own_group() const { return own_group_; }

  // The pipes of OutputMode::Pipe; invalid after they have been taken or for other modes.
  UniqueFd take_stdout() { return std::move(stdout_); }
  UniqueFd take_stderr() { return std::move(stderr_); }

  // Without blocking: the status once the child has ended, else none. Throws ChildError
  // when the system cannot answer.
  std::optional<ExitStatus> try_wait();
  // Like try_wait, but once the child has ended, first kills whatever is left of its process
  // group: strays that would otherwise keep its output pipes open.
  std::optional<ExitStatus> try_wait_group();
  // Blocks until the child ends.
  ExitStatus wait();
  // The status when the child ends within the limit, else none (the child keeps running).
  std::optional<ExitStatus> wait_for(std::chrono::milliseconds limit);
  // SIGKILL to the child's whole process group (to the child alone when it has none),
  // then waits for the child. Safe to call after the child has ended.
  ExitStatus kill_group();
  // SIGTERM to the child alone, so that it can stop what it started and clear up after itself;
  // then, once it has ended or after `grace` at most, kill_group. Safe to call after the child
  // has ended.
  ExitStatus stop_group(std::chrono::milliseconds grace);
  // stop_group without an unbounded wait: the status when the child, killed, is reaped within
  // `reaped_within`. A process killed while a file of its is open on a drive that stopped
  // answering cannot end until the drive answers; it is then left to a thread of its own that
  // reaps it whenever it ends and then calls `once_reaped` (when given), none is given, and
  // this object answers as for a killed child.
  std::optional<ExitStatus> stop_group_or_let_go(std::chrono::milliseconds grace,
                                                 std::chrono::milliseconds reaped_within,
                                                 std::function<void()> once_reaped = {});
  // Whether the child has been waited for: its id may then be another process's.
  bool reaped() const { return status_.has_value(); }
  // Lets the child run on by itself: it is neither killed nor waited for here. For a child
  // meant to outlive this process, started as this process ends.
  void release() noexcept;

 private:
  ChildProcess() = default;
  void destroy() noexcept;
  // SIGTERM, then waits for the child to end (not reaped) for `grace` at most.
  void ask_to_stop(std::chrono::milliseconds grace);
  void kill_whole_group();
  pid_t pid_ = -1;
  bool own_group_ = false;
  std::optional<ExitStatus> status_;
  UniqueFd stdout_;
  UniqueFd stderr_;
};

// The program's path in this process's PATH (entries split at ":", empty entries skipped):
// the first regular executable file of that name. A name with a "/" is returned as it is.
std::optional<std::filesystem::path> find_in_path(const std::string& name);

// Reads from fd until its end (or a read error).
std::string read_all(int fd);

// Reads lines through an 8 KiB buffer. A line ends at "\n", and a "\r" right before it is
// dropped; text after the last "\n" is a last line. Lines come as raw bytes.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  // The next line, or none at the end of the input or on a read error.
  std::optional<std::string> next();

 private:
  int fd_;
  std::string pending_;
  bool done_ = false;
};

// A child run to its end with both outputs collected.
struct Completed {
  ExitStatus status;
  std::string out;
  std::string err;
  bool timed_out = false;  // killed at the limit; status is then the kill's
};

// Starts the child (stdout and stderr become pipes, whatever the given modes say), collects both
// outputs and waits for it. With a limit, a child still running (or still holding its
// pipes open) when it passes is killed with its group. The child dies with this process
// (die_with_parent: this thread waits for it). Throws ChildError when the child cannot be
// started.
Completed run_to_end(ChildSpec spec, std::optional<std::chrono::milliseconds> limit = {});

}  // namespace tovu
