#pragma once
// What an engine job that was stopped leaves where it wrote, and its removal once the job has
// ended. An engine writes each file under a partial name beside it and claims each new name with
// a mark (kJobPartialPrefix), each locked for as long as the job lives; stopped, it removes them
// itself. Killed before it could (its drive stopped answering, say), it leaves them until the
// next job writes in that folder. So the partial files and claims a job holds open when it is
// stopped are noted, and once it has ended, those it left (unlocked: left_by_dead_job) go.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lib/unique_fd.hpp"

namespace tovu {

// The partial files and claims of names the process `pid` (not yet reaped) holds open, as the
// system names them: read from its table of open files, which asks no drive, however stuck.
std::vector<std::filesystem::path> job_entries_held_by(pid_t pid);

// Removes each of the entries when a job that died left it (left_by_dead_job), a scratch folder
// with everything in it: only a name with the partial prefix, in a folder of the user's own
// (users_own_folder, as the engine writes in no other), found without following a link. What a
// live job holds stays.
void remove_left_by_dead_job(const std::vector<std::filesystem::path>& entries);

// A stopped job's entries, until they have been removed once it ended.
class StoppedJob {
 public:
  // Noted before the job (`pid`, not yet reaped) is stopped; none when it holds no such entry.
  static std::shared_ptr<StoppedJob> note(pid_t pid);
  // Once the job has ended: removes what it left, and forgets the job.
  void clear();
  // When clear() runs on a thread of its own, now.
  static void clear_on_own_thread(std::shared_ptr<StoppedJob> job);

  StoppedJob(std::vector<std::filesystem::path> entries, UniqueFd ended);

 private:
  friend void hand_over_stopped_jobs() noexcept;
  std::vector<std::filesystem::path> entries_;
  UniqueFd ended_;  // the job's process descriptor: readable once it has ended
};

// For the exit: the stopped jobs whose entries are still to be removed (their engines not ended
// yet, on a drive that stopped answering) are handed to `tovu-desktop clear-after-job`, which
// outlives this process, waits for each engine to end and then removes what it left.
void hand_over_stopped_jobs() noexcept;

// `tovu-desktop clear-after-job <entry>...`, its standard input the descriptor of the stopped
// engine's process: waits until that process has ended, then removes the entries it left.
int run_clear_after_job(int argc, char** argv);

}  // namespace tovu
