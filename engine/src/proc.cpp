/*
 * Runs a tool to its end while passing on its output, and cleans up when a stop signal lands.
 * Running children, temporaries and made folders sit in fixed global tables, because a signal
 * handler may neither allocate nor take a lock. run_tool lists its child there for as long as it
 * runs, callers register their files and folders, and on_stop walks the tables. That cleanup on a
 * stop needs install_stop_handlers to have run first.
 */
#include "proc.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

#include "lib/child_process.hpp"
#include "output.hpp"

namespace tovu::standin {
namespace {

constexpr int kSlots = 256;

// A slot counts only while `used` is true. The handler can run between any two instructions, so
// path and kind must be complete before the flag is set.
struct TempSlot {
  std::atomic<bool> used{false};
  bool is_folder = false;
  char path[PATH_MAX] = {};
};

std::array<TempSlot, kSlots> g_temps;

// The folders made, readable from the stop handler: each slot is written before the count
// takes it in.
struct MadeFolder {
  int parent = -1;
  char name[NAME_MAX + 1] = {};
};
std::array<MadeFolder, 64> g_made;
std::atomic<int> g_made_count{0};

void remove_made_folders_now() {
  // Newest first, so a folder made inside another goes before the one that holds it. AT_REMOVEDIR
  // fails on a folder with something in it, which leaves the user's files alone.
  for (int i = g_made_count.load() - 1; i >= 0; --i)
    ::unlinkat(g_made[static_cast<size_t>(i)].parent, g_made[static_cast<size_t>(i)].name,
               AT_REMOVEDIR);
}
std::array<std::atomic<pid_t>, 16> g_children{};

void kill_children() {
  for (auto& child : g_children) {
    pid_t pid = child.load();
    if (pid > 0) ::kill(pid, SIGKILL);
  }
}

void remove_temps_now() {
  // Files go in pass 0 and folders in pass 1, since rmdir takes only an empty folder.
  for (int pass = 0; pass < 2; ++pass) {
    for (auto& slot : g_temps) {
      if (!slot.used.load() || slot.is_folder != (pass == 1)) continue;
      if (slot.is_folder) {
        ::rmdir(slot.path);
      } else {
        ::unlink(slot.path);
      }
    }
  }
}

// Children are killed before their files are unlinked. _exit skips destructors and exit handlers,
// which could wait on a lock the interrupted code holds. The status is 143 (128 + 15) for SIGINT
// as well.
void on_stop(int) {
  kill_children();
  remove_temps_now();
  remove_made_folders_now();
  ::_exit(143);
}

void add_child(pid_t pid) {
  for (auto& child : g_children) {
    pid_t none = 0;
    // The exchange succeeds only on a slot still 0, so two threads starting tools cannot take the
    // same one. With all 16 in use the child goes unlisted.
    if (child.compare_exchange_strong(none, pid)) return;
  }
}

void drop_child(pid_t pid) {
  for (auto& child : g_children) {
    pid_t expected = pid;
    if (child.compare_exchange_strong(expected, 0)) return;
  }
}

// Chunks break anywhere, so the unfinished end waits in `partial`: "ab\ncd" and then "e\n" give
// the lines "ab" and "cde". Only the last 40 lines are kept.
void push_lines(std::deque<std::string>& tail, std::string& partial, std::string_view chunk) {
  partial.append(chunk);
  size_t start = 0;
  for (size_t nl; (nl = partial.find('\n', start)) != std::string::npos; start = nl + 1) {
    std::string line = partial.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    tail.push_back(line);
    if (tail.size() > 40) tail.pop_front();
  }
  partial.erase(0, start);
}

}  // namespace

void install_stop_handlers() {
  struct sigaction action {};
  action.sa_handler = on_stop;
  // Both signals are blocked while the handler runs, so a second stop cannot interrupt the
  // cleanup.
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGINT);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  // A reader that went away must not kill us before the temporaries are gone.
  signal(SIGPIPE, SIG_IGN);
}

// Gives the slot number to hand to unregister_temp, or -1 when the path is too long or all slots
// are taken. unregister_temp ignores -1, so callers need not check.
int register_temp(const fs::path& path, bool is_folder) {
  std::string text = path.string();
  if (text.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    auto& slot = g_temps[static_cast<size_t>(i)];
    if (slot.used.load()) continue;
    slot.is_folder = is_folder;
    std::memcpy(slot.path, text.c_str(), text.size() + 1);
    // Set last: from here on a stop removes the path.
    slot.used.store(true);
    return i;
  }
  return -1;
}

void unregister_temp(int slot) {
  if (slot >= 0 && slot < kSlots) g_temps[static_cast<size_t>(slot)].used.store(false);
}

void register_made_folder(int parent, const std::string& name) {
  const int slot = g_made_count.load();
  // Past 64 folders, or with a name too long for the slot, the folder is left unrecorded.
  if (slot >= static_cast<int>(g_made.size()) || name.size() > NAME_MAX) return;
  g_made[static_cast<size_t>(slot)].parent = parent;
  std::memcpy(g_made[static_cast<size_t>(slot)].name, name.c_str(), name.size() + 1);
  g_made_count.store(slot + 1);
}

void forget_made_folders() { g_made_count.store(0); }

void remove_registered_temps() {
  remove_temps_now();
  // Freed slots keep a later cleanup from deleting a new file that has taken an old name.
  for (auto& slot : g_temps) slot.used.store(false);
}

// The previous mask is saved and put back, so a holder inside another leaves the signals blocked
// until the outer one ends.
StopsHeld::StopsHeld() {
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  sigaddset(&block, SIGINT);
  sigprocmask(SIG_BLOCK, &block, &old_);
}

StopsHeld::~StopsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

// Only a blocked signal stays pending, so this tells something only while a StopsHeld lives.
bool StopsHeld::stop_waiting() {
  sigset_t pending;
  return sigpending(&pending) == 0 &&
         (sigismember(&pending, SIGTERM) == 1 || sigismember(&pending, SIGINT) == 1);
}

ToolRun run_tool(const std::vector<std::string>& argv,
                 const std::function<void(std::string_view)>& on_out) {
  ChildSpec spec;
  spec.argv = argv;
  spec.stdin_mode = StdinMode::Null;
  spec.die_with_parent = true;
  // Hold the stop signals while starting, so the child is on the list before a stop lands.
  // The child starts with a clear mask of its own.
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  sigaddset(&block, SIGINT);
  sigprocmask(SIG_BLOCK, &block, &old);
  std::optional<ChildProcess> child;
  try {
    child.emplace(ChildProcess::start(spec));
  } catch (const ChildError& e) {
    // Restored before the throw, or the engine would stay deaf to stops.
    sigprocmask(SIG_SETMASK, &old, nullptr);
    throw JobError{kExitNoTools, "Tovu couldn't start " + fs::path(argv[0]).filename().string() +
                                     " (" + e.what() + ")."};
  }
  pid_t pid = child->pid();
  add_child(pid);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  // A destructor takes the child off the list, so this happens even when on_out throws.
  struct Forget {
    pid_t pid;
    ~Forget() { drop_child(pid); }
  } forget{pid};

  UniqueFd out = child->take_stdout();
  UniqueFd err = child->take_stderr();
  ToolRun run;
  std::string err_partial;
  // Both pipes are watched together: reading one to its end first could leave the tool stuck
  // writing to the other once that is full.
  pollfd fds[2] = {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}};
  int open = 2;
  std::string buf(65536, '\0');
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up is read too, as the pipe may still hold data; the end shows as a read of 0.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i].fd, buf.data(), buf.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // poll skips entries with a negative descriptor, so a finished pipe no longer wakes the
        // loop.
        fds[i].fd = -1;
        --open;
        continue;
      }
      std::string_view chunk(buf.data(), static_cast<size_t>(n));
      if (i == 0) {
        if (on_out) on_out(chunk);
      } else {
        push_lines(run.err_tail, err_partial, chunk);
      }
    }
  }
  // A last line without a line break is still in `err_partial`; the added newline pushes it into
  // the tail.
  if (!err_partial.empty()) push_lines(run.err_tail, err_partial, "\n");
  ExitStatus status = child->wait();
  run.exit_code = status.signal == 0 ? status.code : -1;
  return run;
}

ToolRun run_tool_capture(const std::vector<std::string>& argv, std::string& out) {
  return run_tool(argv, [&out](std::string_view chunk) { out.append(chunk); });
}

}  // namespace tovu::standin
