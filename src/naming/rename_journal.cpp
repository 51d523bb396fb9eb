#include "naming/rename_journal.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "lib/digest.hpp"
#include "folders/work_dir.hpp"

namespace tovu {
namespace {

namespace fs = std::filesystem;

fs::path journal_path(const std::string& file_hash) {
  return rename_journal_folder() / (file_hash + ".json");
}

// The journal folder, made readable by the user only when missing.
std::optional<std::string> make_folder() {
  const fs::path folder = rename_journal_folder();
  std::error_code ec;
  if (fs::create_directories(folder, ec)) ::chmod(folder.c_str(), 0700);
  if (ec) return ec.message();
  return std::nullopt;
}

}  // namespace

fs::path rename_journal_folder() { return resolve_work_dir() / "renames"; }

std::optional<FileLock> lock_project_renames(const std::string& file_hash, bool wait,
                                             std::string& error) {
  error.clear();
  if (!is_file_hash(file_hash)) {
    error = "not a file hash";
    return std::nullopt;
  }
  if (auto failure = make_folder()) {
    error = *failure;
    return std::nullopt;
  }
  const fs::path lock = rename_journal_folder() / (file_hash + ".lock");
  return wait ? FileLock::acquire(lock, error) : FileLock::try_acquire(lock, error);
}

std::optional<std::string> write_rename_journal(const RenameJournal& journal) {
  if (!is_file_hash(journal.file_hash)) return "not a file hash";
  if (auto failure = make_folder()) return failure;
  AtomicWrite how;
  how.mode = 0600;
  how.keep_mode = false;
  return write_file_atomically(journal_path(journal.file_hash), write_record(journal).dump(),
                               how);
}

ReadJournal read_rename_journal(const std::string& file_hash) {
  if (!is_file_hash(file_hash)) return {};
  std::error_code error;
  std::optional<std::string> bytes = read_file_text(journal_path(file_hash), error);
  if (!bytes) return {std::nullopt, error != std::errc::no_such_file_or_directory};
  ParsedJson parsed = parse_json(*bytes);
  if (!parsed.ok || !parsed.repeated.empty()) return {std::nullopt, true};
  std::optional<RenameJournal> journal = try_read_record<RenameJournal>(parsed.root);
  if (!journal || journal->file_hash != file_hash) return {std::nullopt, true};
  return {std::move(journal), false};
}

std::optional<std::string> remove_rename_journal(const std::string& file_hash) {
  if (!is_file_hash(file_hash)) return std::nullopt;
  if (::unlink(journal_path(file_hash).c_str()) != 0 && errno != ENOENT)
    return std::error_code(errno, std::system_category()).message();
  sync_folder(rename_journal_folder());
  return std::nullopt;
}

std::vector<std::string> pending_rename_journals() {
  std::vector<std::string> hashes;
  std::error_code ec;
  for (fs::directory_iterator it(rename_journal_folder(), ec), end; !ec && it != end;
       it.increment(ec)) {
    const fs::path name = it->path().filename();
    if (name.extension() != ".json") continue;
    std::string hash = name.stem().string();
    if (is_file_hash(hash)) hashes.push_back(std::move(hash));
  }
  std::sort(hashes.begin(), hashes.end());
  return hashes;
}

}  // namespace tovu
