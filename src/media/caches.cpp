#include "media/caches.hpp"

#include <cstdio>

#include "lib/text.hpp"
#include "folders/work_dir.hpp"

namespace tovu {

namespace fs = std::filesystem;

namespace {

// True when the folder is a real directory and no part of it below the work folder is a
// link, so emptying it cannot reach outside the work folder.
bool is_own_folder(const fs::path& work, const fs::path& folder) {
  fs::path at = work;
  std::error_code ec;
  for (const auto& part : folder.lexically_relative(work)) {
    at /= part;
    if (!fs::is_directory(fs::symlink_status(at, ec))) return false;
  }
  return true;
}

}  // namespace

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

uint64_t empty_cache_folders() {
  fs::path work = resolve_work_dir();
  uint64_t freed = 0;
  for (const auto& folder : cache_folders()) {
    if (!is_own_folder(work, folder)) continue;
    uint64_t before = folder_size(folder);
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      entries.push_back(it->path());
    }
    for (const auto& entry : entries) {
      std::error_code remove_ec;
      // remove_all never follows a link: a link is removed, not what it points at.
      fs::remove_all(entry, remove_ec);
      if (remove_ec) {
        std::fprintf(stderr, "could not remove %s: %s\n", utf8_lossy(entry.native()).c_str(),
                     remove_ec.message().c_str());
      }
    }
    uint64_t after = folder_size(folder);
    freed += before > after ? before - after : 0;
  }
  return freed;
}

}  // namespace tovu
