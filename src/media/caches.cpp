#include "media/caches.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lib/files.hpp"
#include "lib/opened_folder.hpp"
#include "lib/text.hpp"
#include "folders/work_dir.hpp"

namespace tovu {

namespace fs = std::filesystem;

std::vector<fs::path> cache_folders() {
  fs::path work = resolve_work_dir();
  return {work / "media", work / "cache" / "premade"};
}

uint64_t folder_size(const fs::path& folder) {
  uint64_t total = 0;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code entry_ec;
    fs::file_status status = it->symlink_status(entry_ec);
    if (entry_ec || fs::is_symlink(status)) continue;
    if (fs::is_directory(status)) {
      total += folder_size(it->path());
    } else {
      uint64_t size = it->file_size(entry_ec);
      if (!entry_ec) total += size;
    }
  }
  return total;
}

uint64_t cache_size() {
  uint64_t total = 0;
  for (const auto& folder : cache_folders()) total += folder_size(folder);
  return total;
}

namespace {

// Whether a job that still runs, of this Tovu or another, holds a partial file it is writing
// somewhere in the folder: each is locked by its job for as long as the job lives.
bool live_job_writes_in(int folder, int depth = 0) {
  for (const std::string& name : entry_names(folder).value_or(std::vector<std::string>{})) {
    if (name.starts_with(kJobPartialPrefix)) {
      if (!left_by_dead_job(folder, name) && errno == EBUSY) return true;
      continue;
    }
    auto status = entry_status(folder, name);
    if (depth >= 4 || !status || !S_ISDIR(status->st_mode)) continue;
    std::error_code ec;
    UniqueFd inside = open_child_folder(folder, name, ec);
    if (inside && live_job_writes_in(inside.get(), depth + 1)) return true;
  }
  return false;
}

}  // namespace

uint64_t empty_cache_folders(const std::function<void()>& after_look) {
  fs::path work = resolve_work_dir();
  uint64_t freed = 0;
  for (const auto& folder : cache_folders()) {
    // Opened once, without following a link below the work folder: from here on the folder
    // held is emptied, whatever its name leads to by then.
    std::error_code ec;
    UniqueFd held = open_folder_nofollow(folder, ec, {work});
    if (!held) continue;
    const fs::path through = path_through(held.get());
    uint64_t before = folder_size(through);
    if (after_look) after_look();
    for (const std::string& name : entry_names(held.get()).value_or(std::vector<std::string>{})) {
      auto status = entry_status(held.get(), name);
      // What a job of another Tovu is making stays: a preview whose folder's lock its job
      // holds (taken here while the folder goes, so none starts there meanwhile), and anything
      // holding a partial file a job is writing.
      std::optional<FileLock> preview;
      UniqueFd inside;
      if (status && S_ISDIR(status->st_mode)) inside = open_child_folder(held.get(), name, ec);
      if (inside) {
        if (folder.filename() == "media") {
          std::string error;
          auto taken = FileLock::try_acquire(path_through(inside.get(), "prepare.lock"), error);
          if (!taken && error.empty()) continue;
          if (taken) preview.emplace(std::move(*taken));
        }
        if (live_job_writes_in(inside.get())) continue;
      } else if (name.starts_with(kJobPartialPrefix) && !left_by_dead_job(held.get(), name) &&
                 errno == EBUSY) {
        continue;
      }
      errno = 0;
      if (status && remove_entry_tree(held.get(), name, identity_of(*status))) continue;
      std::fprintf(stderr, "could not remove %s: %s\n", utf8_lossy((folder / name).native()).c_str(),
                   errno ? std::strerror(errno) : "something in it could not be removed");
    }
    uint64_t after = folder_size(through);
    freed += before > after ? before - after : 0;
  }
  return freed;
}

}  // namespace tovu
