#pragma once
// Local files that the page may load through app://tovu/local/<path>: only files inside a
// granted folder's tree or granted one by one, judged on canonical paths so that "..",
// links leading out of a grant and encoded tricks are refused. A file with more than one hard
// link may be the same file as one outside every grant: it is served only when that very file
// (device and inode) was granted.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "command/grants.hpp"
#include "lib/files.hpp"

namespace tovu::shell {

namespace fs = std::filesystem;

// The URL path prefix under which local files are served.
inline constexpr std::string_view kLocalPrefix = "/local/";

// A local file as served: its canonical path, its type and the file itself, open.
struct ServedFile {
  fs::path path;
  std::string type;
  OpenedFile file;
};

class WindowGrants : public FileGrants {
 public:
  std::optional<std::string> allow_tree(const fs::path& folder) override;
  std::optional<std::string> allow_file(const fs::path& file) override;

  // The file behind a percent-encoded URL path ("/local/home/ann/v.mp4"), opened, when it
  // exists, is a regular file of a served type and lies inside a grant; none otherwise. An
  // encoded separator ("%2F") is refused. The file is opened once at its canonical path
  // without following a link, and judged as opened: what is served is what was checked.
  // `after_looking` runs between finding the canonical path and opening it (only tests pass
  // it, to change the names in between).
  std::optional<ServedFile> open(std::string_view encoded_url_path,
                                 const std::function<void()>& after_looking = {}) const;
  // The canonical path of the file open() would serve.
  std::optional<fs::path> resolve(std::string_view encoded_url_path) const;
  bool admits(const fs::path& canonical_file, const struct stat& file) const override;

 private:
  std::optional<std::string> add(const fs::path& path, bool tree);
  // Each grant by the place it led to when it was made: its path walked from "/", following a
  // link only where no other account could have put or changed it, and named as the kernel
  // names what was found (a part not there yet appended to the nearest folder that is). A
  // path that leads through a link another account could have put is refused. A request is
  // judged by looking up its file and the folders above it, however many grants there are (a
  // library lists thousands). A link made later where a granted path led does not widen the grant.
  mutable std::mutex mutex_;
  std::set<std::string> files_;
  std::set<std::string> trees_;
  // The files granted one by one that were there when granted, by device and inode.
  std::set<std::pair<dev_t, ino_t>> granted_inodes_;
};

// The type a local file is served as, by its extension: only the videos, sounds and pictures
// the interface plays and shows, so that no granted file is ever a page of our own origin.
std::optional<std::string> served_type(const fs::path& file);

// Percent-decodes a URL path; none when an escape is malformed or decodes to NUL.
std::optional<std::string> percent_decode(std::string_view text);

}  // namespace tovu::shell
