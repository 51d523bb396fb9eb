#pragma once
// Watching processes from tests: whether one is gone or waits for a lock, and writing tiny
// /bin/sh programs.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "lib/files.hpp"
#include "support/temp_env.hpp"

namespace tovu::testing {

inline void write_program(const std::filesystem::path& path, const std::string& script) {
  write_file(path, "#!/bin/sh\n" + script);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// Runs `work` in a forked copy of this process whose files may grow to `bytes` at most: a
// write past it kills the copy there, as kill -9 would a Tovu partway through that write. True
// when it was killed so.
inline bool killed_writing_past(rlim_t bytes, const std::function<void()>& work) {
  pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    struct rlimit size {bytes, bytes}, core {0, 0};
    ::setrlimit(RLIMIT_FSIZE, &size);
    ::setrlimit(RLIMIT_CORE, &core);
    ::signal(SIGXFSZ, SIG_DFL);
    try {
      work();
    } catch (...) {
    }
    ::_exit(0);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return false;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}

// A process is gone once it has no entry, or only a zombie's entry waiting to be reaped.
inline bool process_gone(pid_t pid) {
  auto text = read_file_text("/proc/" + std::to_string(pid) + "/stat");
  if (!text) return true;
  auto close = text->rfind(')');
  return close != std::string::npos && text->size() > close + 2 && (*text)[close + 2] == 'Z';
}

// Whether any process still running has a command line that names `folder`.
inline bool process_naming(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string cmdline = read_file(entry.path() / "cmdline");
    if (cmdline.find(folder.string()) == std::string::npos) continue;
    pid_t pid = std::atoi(entry.path().filename().c_str());
    if (pid > 0 && !process_gone(pid)) return true;
  }
  return false;
}

inline bool gone_within(pid_t pid, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (process_gone(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return process_gone(pid);
}

// Whether a process or thread waits for a lock on `file` (/proc/locks marks a waiter "->").
inline bool someone_waits_on(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return false;
  std::string locks = read_file("/proc/locks");
  std::string needle = ":" + std::to_string(st.st_ino) + " ";
  for (size_t at = 0, end; (end = locks.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = locks.substr(at, end - at);
    if (line.find("->") != std::string::npos && line.find(needle) != std::string::npos)
      return true;
  }
  return false;
}

// Waits, at most `limit`, until `done` answers true or someone waits for the lock on `file`:
// which of the two came first, or none.
enum class Came { Done, Waiting, Neither };
inline Came done_or_waiting_on(const std::function<bool()>& done,
                               const std::filesystem::path& file,
                               std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return Came::Done;
    if (someone_waits_on(file)) return Came::Waiting;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return Came::Neither;
}

// The id of a process that has ended and been reaped.
inline pid_t ended_process_id() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

}  // namespace tovu::testing
