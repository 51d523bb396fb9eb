#include "media/caches.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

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
