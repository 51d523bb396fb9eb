/*
 * Isolates tests from the user's environment and folders, and runs child processes for them. Each
 * change through ScopedEnv first saves the variable's old state, which the destructor puts back.
 * The fixture's SetUp points HOME and the program's folders into a fresh temporary directory,
 * creating only the home folder. run_process spawns a child with its output on two pipes, drains
 * both, and then reaps it.
 */
#include "support/temp_env.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "lib/files.hpp"

extern char** environ;

namespace tovu::testing {

ScopedEnv::~ScopedEnv() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

void ScopedEnv::remember(const std::string& name) {
  // Only the first change saves a value: if HOME goes from /a to /b to /c, /a must come back.
  // nullopt marks a variable that was not set, so that it is unset again and not left empty.
  if (saved_.count(name)) return;
  const char* old = std::getenv(name.c_str());
  saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
}

void ScopedEnv::set(const std::string& name, const std::string& value) {
  remember(name);
  ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::unset(const std::string& name) {
  remember(name);
  ::unsetenv(name.c_str());
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "tovu-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` then holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  // Other accounts can get to it, as to a home folder: a folder in it that they may change is
  // then one they can change. A test of a folder nobody else can get to closes it itself.
  fs::permissions(path_, fs::perms(0755));
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken the owner's permissions away, and removal needs them. The error codes
  // keep the destructor from throwing.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void TempEnvTest::SetUp() {
  fs::create_directories(home());
  env_.set("HOME", home().string());
  env_.set("TOVU_WORK_DIR", work().string());
  env_.set("TOVU_OUTPUT_DIR", out().string());
  env_.set("XDG_DATA_HOME", (home() / ".local/share").string());
  env_.set("XDG_CONFIG_HOME", (home() / ".config").string());
}

std::string read_file(const fs::path& path) {
  // A file that cannot be read gives the same result as an empty one.
  return read_file_text(path).value_or("");
}

void write_file(const fs::path& path, const std::string& content) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

RunResult run_process(const std::vector<std::string>& argv) {
  int out_pipe[2], err_pipe[2];
  // With O_CLOEXEC the child loses the original pipe ends at exec; the dup2 copies on 1 and 2 stay
  // open.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  // The parent must close its write ends too, or the reads below would never see end of file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  RunResult result;
  if (rc != 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    result.err = "cannot start " + argv[0];
    return result;
  }
  // Both pipes are polled together because a child that fills one while the parent waits on the
  // other would block for good.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        ::close(fds[i].fd);
        // poll ignores negative descriptors, so the finished pipe drops out while the other is
        // still read.
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
      }
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Death by a signal is reported as a shell does: SIGKILL, 9, gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace tovu::testing
