#include "command/stopped_jobs.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "lib/child_process.hpp"
#include "lib/opened_folder.hpp"

namespace tovu {

namespace fs = std::filesystem;

namespace {

bool a_job_entry(const fs::path& path) {
  return path.is_absolute() && path.filename().string().starts_with(kJobPartialPrefix);
}

// The stopped jobs whose entries are still to be removed. Never destroyed: a thread that reaps a
// job may still reach it while the process ends.
struct Noted {
  std::mutex mutex;
  std::vector<std::shared_ptr<StoppedJob>> jobs;
};
Noted& noted() {
  static Noted* jobs = new Noted;
  return *jobs;
}

}  // namespace

std::vector<fs::path> job_entries_held_by(pid_t pid) {
  std::vector<fs::path> entries;
  UniqueFd fds(
      ::open(("/proc/" + std::to_string(pid) + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fds) return entries;
  for (const std::string& fd : entry_names(fds.get()).value_or(std::vector<std::string>{})) {
    char target[PATH_MAX];
    ssize_t size = ::readlinkat(fds.get(), fd.c_str(), target, sizeof target);
    if (size <= 0 || static_cast<size_t>(size) >= sizeof target) continue;
    const std::string text(target, static_cast<size_t>(size));
    // An entry removed already is named with " (deleted)" after it.
    if (text.ends_with(" (deleted)")) continue;
    const fs::path path(text);
    if (a_job_entry(path) && std::find(entries.begin(), entries.end(), path) == entries.end())
      entries.push_back(path);
  }
  return entries;
}

void remove_left_by_dead_job(const std::vector<fs::path>& entries) {
  std::map<fs::path, std::vector<std::string>> by_folder;
  for (const fs::path& entry : entries) {
    if (a_job_entry(entry)) by_folder[entry.parent_path()].push_back(entry.filename().string());
  }
  for (const auto& [path, names] : by_folder) {
    std::error_code error;
    UniqueFd folder = open_folder_nofollow(path, error);
    struct stat status {};
    // A folder of the user's own, as the engine writes in no other: the one its next job there
    // would clear the same way.
    if (!folder || ::fstat(folder.get(), &status) != 0 || !users_own_folder(folder.get(), status))
      continue;
    for (const std::string& name : names) remove_if_left_by_dead_job(folder.get(), name);
  }
}

StoppedJob::StoppedJob(std::vector<fs::path> entries, UniqueFd ended)
    : entries_(std::move(entries)), ended_(std::move(ended)) {}

std::shared_ptr<StoppedJob> StoppedJob::note(pid_t pid) {
  std::vector<fs::path> entries = job_entries_held_by(pid);
  if (entries.empty()) return nullptr;
  // Opened while the process is not reaped yet, so that it is that process's.
  UniqueFd ended(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  auto job = std::make_shared<StoppedJob>(std::move(entries), std::move(ended));
  std::lock_guard lock(noted().mutex);
  noted().jobs.push_back(job);
  return job;
}

void StoppedJob::clear() {
  remove_left_by_dead_job(entries_);
  std::lock_guard lock(noted().mutex);
  std::erase_if(noted().jobs, [this](const auto& job) { return job.get() == this; });
}

void StoppedJob::clear_on_own_thread(std::shared_ptr<StoppedJob> job) {
  try {
    std::thread([job] { job->clear(); }).detach();
  } catch (const std::system_error&) {
    // Left noted: the exit hands it over.
  }
}

void hand_over_stopped_jobs() noexcept {
  std::vector<std::shared_ptr<StoppedJob>> jobs;
  {
    std::lock_guard lock(noted().mutex);
    jobs.swap(noted().jobs);
  }
  for (const auto& job : jobs) {
    if (!job->ended_) continue;  // nothing would say when it has ended
    try {
      ChildSpec spec;
      // This very program, even when its file has been replaced since it started.
      spec.argv = {"/proc/self/exe", "clear-after-job"};
      for (const fs::path& entry : job->entries_) spec.argv.push_back(entry.string());
      spec.stdin_fd = job->ended_.get();
      spec.stdout_mode = spec.stderr_mode = OutputMode::Null;
      spec.own_process_group = true;
      spec.lower_priority = true;
      spec.cwd = "/";  // holds no folder of a drive
      ChildProcess::start(spec).release();
    } catch (...) {
      // Left to the next job that writes in the folder.
    }
  }
}

int run_clear_after_job(int argc, char** argv) {
  char target[64] = {};
  const ssize_t size = ::readlink("/proc/self/fd/0", target, sizeof target - 1);
  const bool a_process =
      size > 0 && std::string(target, static_cast<size_t>(size)) == "anon_inode:[pidfd]";
  if (argc < 3 || !a_process) {
    std::fputs(
        "Give the entries a stopped engine job left, its process descriptor as standard "
        "input: tovu-desktop clear-after-job <entry>...\n",
        stderr);
    return 2;
  }
  pollfd ended{0, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&ended, 1, -1);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return 1;
  std::vector<fs::path> entries(argv + 2, argv + argc);
  remove_left_by_dead_job(entries);
  return 0;
}

}  // namespace tovu
