#pragma once
// Watching processes from tests: whether one is gone or waits for a lock, and writing tiny
// /bin/sh programs.
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "lib/files.hpp"
#include "support/temp_env.hpp"

namespace tovu::testing {

inline void write_program(const std::filesystem::path& path, const std::string& script) {
  write_file(path, "#!/bin/sh\n" + script);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// Runs `work` in a forked copy of this process, set up by `arm` first, and gives whether the
// copy was killed by `signal` (as kill -9 would a Tovu at that point), not ending by itself.
inline bool killed_in_copy(const std::function<void()>& arm, const std::function<void()>& work,
                           int signal) {
  pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    struct rlimit core {0, 0};
    ::setrlimit(RLIMIT_CORE, &core);
    arm();
    try {
      work();
    } catch (...) {
    }
    ::_exit(0);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return false;
  return WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

// Runs `work` in a forked copy of this process whose files may grow to `bytes` at most: a
// write past it kills the copy there, as kill -9 would a Tovu partway through that write. True
// when it was killed so.
inline bool killed_writing_past(rlim_t bytes, const std::function<void()>& work) {
  return killed_in_copy(
      [bytes] {
        struct rlimit size {bytes, bytes};
        ::setrlimit(RLIMIT_FSIZE, &size);
        ::signal(SIGXFSZ, SIG_DFL);
      },
      work, SIGXFSZ);
}

// Runs `work` in a forked copy of this process that is killed the moment it asks to make its
// first file (an open that may create one), before the file is made. True when it was killed so.
inline bool killed_making_a_file(const std::function<void()>& work) {
#if defined(__x86_64__)
  constexpr uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr uint32_t arch = AUDIT_ARCH_AARCH64;
#endif
  return killed_in_copy(
      [] {
        // Where an open's flags are: its third argument (openat) or its second (open), whose
        // low half is the first word on a little-endian machine.
        auto flags_at = [](int n) {
          return static_cast<uint32_t>(offsetof(seccomp_data, args) + n * sizeof(uint64_t));
        };
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 1, 0),
#ifdef __NR_open
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_open, 2, 5),
#else
            BPF_STMT(BPF_JMP | BPF_JA, 5),
#endif
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, flags_at(2)),
            BPF_STMT(BPF_JMP | BPF_JA, 1),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, flags_at(1)),
            BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_CREAT, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
        ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program);
      },
      work, SIGSYS);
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
