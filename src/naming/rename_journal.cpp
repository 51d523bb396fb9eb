#include "naming/rename_journal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>

#include "folders/work_dir.hpp"
#include "lib/digest.hpp"
#include "lib/opened_folder.hpp"

namespace tovu {
namespace {

namespace fs = std::filesystem;

// The journal folder, made readable by the user only when missing.
std::optional<std::string> make_folder() {
  const fs::path folder = rename_journal_folder();
  std::error_code ec;
  if (fs::create_directories(folder, ec)) ::chmod(folder.c_str(), 0700);
  if (ec) return ec.message();
  return std::nullopt;
}

// The journal folder as it is now, opened without following a link below the work folder, and
// only while it is the user's own and no other account can write in it: a journal is what the
// next start acts on, so only one this user's Tovu wrote may count. Everything in it is then
// reached through this open folder ("/proc/self/fd/N/..."), never by its path again.
struct JournalFolder {
  UniqueFd fd;
  fs::path through() const { return path_through(fd.get()); }
};

std::optional<JournalFolder> open_journal_folder(std::string& error) {
  std::error_code ec;
  UniqueFd folder = open_folder_nofollow(rename_journal_folder(), ec, {resolve_work_dir()});
  if (!folder) {
    error = ec.message();
    return std::nullopt;
  }
  struct stat status {};
  // A journal says what to move: its folder is one no other account can write to.
  if (::fstat(folder.get(), &status) != 0 || !users_own_folder(folder.get(), status) ||
      changeable_by_others(folder.get())) {
    error = "another account can change the folder of rename journals";
    return std::nullopt;
  }
  return JournalFolder{std::move(folder)};
}

std::optional<JournalFolder> made_journal_folder(std::string& error) {
  if (auto failure = make_folder()) {
    error = *failure;
    return std::nullopt;
  }
  return open_journal_folder(error);
}

// The journal's bytes, when it is a file of this user's (a link is not followed).
std::optional<std::string> read_own_file(int folder, const std::string& name,
                                         std::error_code& error) {
  UniqueFd file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat status {};
  if (!file || ::fstat(file.get(), &status) != 0) {
    error = std::error_code(errno, std::system_category());
    return std::nullopt;
  }
  if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
    error = std::make_error_code(std::errc::permission_denied);
    return std::nullopt;
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = std::error_code(errno, std::system_category());
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  return bytes;
}

}  // namespace

fs::path rename_journal_folder() { return resolve_work_dir() / "renames"; }

namespace {

enum class LockHow { Wait, Try, Shared };

// The project's lock file `<file hash><suffix>` in the journal folder, locked as asked.
std::optional<FileLock> lock_in_journal_folder(const std::string& file_hash,
                                               const char* suffix, LockHow how,
                                               std::string& error) {
  error.clear();
  if (!is_file_hash(file_hash)) {
    error = "not a file hash";
    return std::nullopt;
  }
  std::optional<JournalFolder> folder = made_journal_folder(error);
  if (!folder) return std::nullopt;
  const fs::path lock = folder->through() / (file_hash + suffix);
  switch (how) {
    case LockHow::Wait:
      return FileLock::acquire(lock, error);
    case LockHow::Try:
      return FileLock::try_acquire(lock, error);
    case LockHow::Shared:
      break;
  }
  return FileLock::acquire_shared(lock, error);
}

}  // namespace

std::optional<FileLock> lock_project_renames(const std::string& file_hash, bool wait,
                                             std::string& error) {
  return lock_in_journal_folder(file_hash, ".lock", wait ? LockHow::Wait : LockHow::Try, error);
}

namespace {

constinit std::atomic<RenameSettler> settler{nullptr};

// Settles the project's journal while the caller holds its rename lock, unless a job holds the
// mark: that job settled it before it began, and its folder is not moved under it.
void settle_unless_a_job_runs(const std::string& file_hash) {
  RenameSettler settle = settler.load();
  if (!settle) return;
  std::string busy;
  if (auto claim = lock_in_journal_folder(file_hash, ".job", LockHow::Try, busy))
    settle(file_hash);
}

}  // namespace

void place_rename_settler(RenameSettler settle) { settler.store(settle); }

std::optional<FileLock> lock_project_renames_settled(const std::string& file_hash,
                                                     std::string& error) {
  std::optional<FileLock> renames =
      lock_in_journal_folder(file_hash, ".lock", LockHow::Wait, error);
  if (renames) settle_unless_a_job_runs(file_hash);
  return renames;
}

std::optional<FileLock> hold_project_folder(const std::string& file_hash, std::string& error) {
  // The rename lock is let go once the mark is held: a rename then finds the job at work and
  // leaves the folder where it is.
  std::optional<FileLock> renames = lock_project_renames_settled(file_hash, error);
  return lock_in_journal_folder(file_hash, ".job", LockHow::Shared, error);
}

std::optional<FileLock> join_project_jobs(const std::string& file_hash, std::string& error) {
  return lock_in_journal_folder(file_hash, ".job", LockHow::Shared, error);
}

std::optional<FileLock> claim_project_folder(const std::string& file_hash, std::string& error) {
  return lock_in_journal_folder(file_hash, ".job", LockHow::Try, error);
}

std::optional<std::string> write_rename_journal(const RenameJournal& journal) {
  if (!is_file_hash(journal.file_hash)) return "not a file hash";
  std::string error;
  std::optional<JournalFolder> folder = made_journal_folder(error);
  if (!folder) return error;
  AtomicWrite how;
  how.mode = 0600;
  how.keep_mode = false;
  return write_file_atomically(folder->through() / (journal.file_hash + ".json"),
                               write_record(journal).dump(), how);
}

ReadJournal read_rename_journal(const std::string& file_hash) {
  if (!is_file_hash(file_hash)) return {};
  std::string untrusted;
  std::optional<JournalFolder> folder = open_journal_folder(untrusted);
  if (!folder) return {};
  std::error_code error;
  std::optional<std::string> bytes =
      read_own_file(folder->fd.get(), file_hash + ".json", error);
  // Another account's file, or a link, in place of a journal is not one, and stays.
  if (error == std::errc::permission_denied || error == std::errc::too_many_symbolic_link_levels)
    return {};
  if (!bytes) return {std::nullopt, error != std::errc::no_such_file_or_directory};
  ParsedJson parsed = parse_json(*bytes);
  if (!parsed.ok || !parsed.repeated.empty()) return {std::nullopt, true};
  std::optional<RenameJournal> journal = try_read_record<RenameJournal>(parsed.root);
  if (!journal || journal->file_hash != file_hash) return {std::nullopt, true};
  return {std::move(journal), false};
}

std::optional<std::string> remove_rename_journal(const std::string& file_hash) {
  if (!is_file_hash(file_hash)) return std::nullopt;
  std::string error;
  std::optional<JournalFolder> folder = open_journal_folder(error);
  if (!folder) return error;
  if (::unlinkat(folder->fd.get(), (file_hash + ".json").c_str(), 0) != 0 && errno != ENOENT)
    return std::error_code(errno, std::system_category()).message();
  sync_folder(folder->through());
  return std::nullopt;
}

std::vector<std::string> pending_rename_journals() {
  std::vector<std::string> hashes;
  std::string error;
  std::optional<JournalFolder> folder = open_journal_folder(error);
  if (!folder) return hashes;
  // A journal half-written by a killed process: its rename had not moved anything yet.
  remove_stale_temporary_files(folder->through());
  for (const std::string& name : entry_names(folder->fd.get()).value_or(std::vector<std::string>{})) {
    const fs::path file(name);
    if (file.extension() != ".json") continue;
    std::string hash = file.stem().string();
    if (is_file_hash(hash)) hashes.push_back(std::move(hash));
  }
  std::sort(hashes.begin(), hashes.end());
  return hashes;
}

}  // namespace tovu
