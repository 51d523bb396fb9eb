#include "watch/watch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "lib/paths.hpp"
#include "lib/text.hpp"
#include "folders/work_dir.hpp"

namespace tovu {

namespace fs = std::filesystem;

namespace {

// Writes the whole file and flushes it to disk; the failure's words, or nothing.
std::optional<std::string> write_whole(const fs::path& file, const std::string& bytes) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::strerror(errno);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return std::strerror(err);
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) return std::strerror(errno);
  return std::nullopt;
}

std::vector<fs::path> components(const fs::path& path) {
  std::vector<fs::path> parts;
  for (const auto& part : path) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

fs::path canonical_or_same(const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::canonical(path, ec);
  return ec ? path : resolved;
}

}  // namespace

fs::path watch_file_path() {
  return resolve_work_dir() / "watch.json";
}

Watch parse_watch(const std::string& text) {
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded()) return Watch{};
  return try_read_record<Watch>(doc).value_or(Watch{});
}

Watch load_watch() {
  std::error_code ec;
  fs::path file = watch_file_path();
  if (!fs::is_regular_file(file, ec)) return Watch{};
  std::string text;
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Watch{};
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      if (n < 0) return Watch{};
      break;
    }
    text.append(buf, static_cast<size_t>(n));
  }
  return parse_watch(text);
}

std::string serialize_watch(const Watch& watch) {
  return to_compact(write_record(watch));
}

std::optional<std::string> save_watch(const fs::path& file, const Watch& watch) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return ec.message();
  fs::path part = file;
  part.replace_extension("json.part");
  if (auto failure = write_whole(part, serialize_watch(watch))) return failure;
  fs::rename(part, file, ec);
  if (ec) return ec.message();
  return std::nullopt;
}

std::string path_text(const fs::path& path) {
  return utf8_lossy(path.native());
}

std::optional<FileStamp> file_stamp(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  if (st.st_mtim.tv_sec < 0) return std::nullopt;
  return FileStamp{static_cast<uint64_t>(st.st_size), static_cast<uint64_t>(st.st_mtim.tv_sec)};
}

bool is_video_name(const fs::path& name) {
  std::string ext = name.extension().native();
  if (ext.size() < 2) return false;
  ext.erase(0, 1);
  for (auto& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  static const char* const kVideo[] = {"mp4", "mov", "mkv", "avi", "m4v", "mts", "m2ts", "webm"};
  return std::any_of(std::begin(kVideo), std::end(kVideo),
                     [&](const char* known) { return ext == known; });
}

bool path_within(const fs::path& path, const fs::path& folder) {
  auto inner = components(path);
  auto outer = components(folder);
  return outer.size() <= inner.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

std::vector<WatchVideo> find_watch_videos(const fs::path& folder) {
  std::vector<WatchVideo> found;
  std::vector<std::pair<fs::path, int>> stack{{folder, 0}};
  while (!stack.empty()) {
    auto [dir, depth] = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      const fs::path& path = it->path();
      const std::string name = path.filename().native();
      if (!name.empty() && name[0] == '.' && is_valid_utf8(name)) continue;
      std::error_code type_ec;
      fs::file_status status = it->symlink_status(type_ec);
      if (type_ec || fs::is_symlink(status)) continue;
      if (fs::is_directory(status)) {
        if (depth < kWatchDepth) stack.emplace_back(path, depth + 1);
        continue;
      }
      if (!fs::is_regular_file(status) || !is_video_name(path.filename())) continue;
      auto stamp = file_stamp(path);
      if (!stamp || stamp->size == 0) continue;
      found.push_back(WatchVideo{path, path_text(path), *stamp});
    }
  }
  return found;
}

std::optional<std::string> watch_refusal_text(const std::string& folder,
                                              const fs::path& output_dir) {
  std::error_code ec;
  if (!is_absolute_path(folder) || !fs::is_directory(folder, ec)) return kWatchFolderMissing;
  fs::path watched = canonical_or_same(folder);
  fs::path output = canonical_or_same(output_dir);
  if (path_within(watched, output) || path_within(output, watched)) return kWatchFolderOverlaps;
  return std::nullopt;
}

Json watch_state_of(const std::string& folder) {
  Json state = Json::object();
  if (folder.empty()) {
    state["folder"] = nullptr;
    state["present"] = false;
    return state;
  }
  std::error_code ec;
  state["folder"] = folder;
  state["present"] = fs::is_directory(folder, ec);
  return state;
}

std::vector<std::string> watch_scan_paths(const Watch& watch, const fs::path& output_dir,
                                          uint64_t now_s) {
  if (watch.folder.empty()) return {};
  const fs::path folder = watch.folder;
  std::optional<fs::path> skip;
  std::error_code ec;
  fs::path watched = fs::canonical(folder, ec);
  if (!ec) {
    fs::path output = canonical_or_same(output_dir);
    if (path_within(output, watched)) {
      fs::path below = output.lexically_relative(watched);
      skip = below == "." ? folder : folder / below;
    }
  }
  std::vector<WatchVideo> offer;
  for (auto& video : find_watch_videos(folder)) {
    if (skip && path_within(video.path, *skip)) continue;
    auto seen = watch.seen.find(video.text);
    if (seen != watch.seen.end() && seen->second == video.stamp) continue;
    uint64_t age = video.stamp.mtime_s > now_s ? 0 : now_s - video.stamp.mtime_s;
    if (age < kWatchSettleSeconds) continue;
    offer.push_back(std::move(video));
  }
  std::sort(offer.begin(), offer.end(), [](const WatchVideo& a, const WatchVideo& b) {
    if (a.stamp.mtime_s != b.stamp.mtime_s) return a.stamp.mtime_s < b.stamp.mtime_s;
    return a.text < b.text;
  });
  std::vector<std::string> paths;
  for (size_t i = 0; i < offer.size() && i < kWatchScanLimit; ++i) paths.push_back(offer[i].text);
  return paths;
}

bool mark_watch_done(Watch& watch, const std::string& path) {
  if (watch.folder.empty() || !path_within(path, watch.folder)) return false;
  if (auto stamp = file_stamp(path)) watch.seen[path_text(path)] = *stamp;
  if (watch.seen.size() <= kWatchSeenLimit) return true;
  // Over the bound: forget first the entries whose files are gone, then those whose files
  // have changed since (they are offered again either way). An entry that still matches its
  // file stays, or that handled video would be offered again.
  for (bool gone_only : {true, false}) {
    for (auto it = watch.seen.begin();
         it != watch.seen.end() && watch.seen.size() > kWatchSeenLimit;) {
      auto stamp = file_stamp(it->first);
      bool drop = gone_only ? !stamp : (!stamp || *stamp != it->second);
      it = drop ? watch.seen.erase(it) : std::next(it);
    }
  }
  return true;
}

}  // namespace tovu
