/*
 * Keeps the watched folder with a stamp (size and modification time) for each video already
 * handled, and finds the videos whose stamp is missing or different. Taking a video stores its
 * stamp so that later scans pass it over, and can note it as being made; finishing it removes that
 * note, and choosing a folder starts the record anew. The operations that change watch.json or the
 * files beside it do so under one lock, and look at the watched drive, which may be slow, before
 * they take it.
 */
#include "watch/watch.hpp"

#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>

#include "lib/files.hpp"
#include "lib/paths.hpp"
#include "lib/text.hpp"
#include "folders/work_dir.hpp"

namespace tovu {

namespace fs = std::filesystem;

fs::path watch_file_path() {
  return resolve_work_dir() / "watch.json";
}

// Text that cannot be read as a Watch gives an empty one, so a damaged file reads as no folder
// watched instead of as an error.
Watch parse_watch(const std::string& text) {
  return read_json_text<Watch>(text).value_or(Watch{});
}

Watch load_watch() {
  std::error_code ec;
  fs::path file = watch_file_path();
  if (!fs::is_regular_file(file, ec)) return Watch{};
  auto text = read_file_text(file);
  if (!text) return Watch{};
  return parse_watch(*text);
}

std::string serialize_watch(const Watch& watch) {
  return to_compact(write_record(watch));
}

// Takes no lock itself; the callers here already hold the one from with_watch_lock. The temporary
// file is watch.json.part, in the same folder.
std::optional<std::string> save_watch(const fs::path& file, const Watch& watch) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return ec.message();
  fs::path part = file;
  part.replace_extension("json.part");
  return write_file_atomically(file, serialize_watch(watch), {.temp = part});
}

namespace {

// Runs `locked` with the path of watch.json under the lock beside it (watch.json.lock), which
// every writer takes: the failure's words, or nothing.
std::optional<std::string> with_watch_lock(
    const std::function<std::optional<std::string>(const fs::path& file)>& locked) {
  // The mutex keeps out other threads of this process, the file lock other processes. Neither is
  // meant to be taken twice: `locked` must not call anything that comes back through
  // with_watch_lock, or it would wait for itself.
  static std::mutex in_process;
  std::lock_guard guard(in_process);
  const fs::path file = watch_file_path();
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return ec.message();
  std::string lock_error;
  auto lock = FileLock::acquire(lock_path_for(file), lock_error);
  if (!lock) return lock_error;
  return locked(file);
}

// watch.json.choice: the number of the latest choice of folder to begin; 0 when none has.
fs::path choice_path(const fs::path& file) {
  fs::path path = file;
  path += ".choice";
  return path;
}

// watch.json.making: the videos taken and not yet finished with.
fs::path making_path(const fs::path& file) {
  fs::path path = file;
  path += ".making";
  return path;
}

// An empty list is stored as no file at all, which load_watch_making reads back as empty. Removing
// a file that is already absent is no failure.
std::optional<std::string> save_making(const fs::path& file, const std::vector<std::string>& paths) {
  if (paths.empty()) {
    std::error_code ec;
    fs::remove(making_path(file), ec);
    return ec ? std::optional<std::string>(ec.message()) : std::nullopt;
  }
  return write_file_atomically(making_path(file), to_compact(write_json(paths)));
}

// The whole trimmed text must be a number: "7\n" gives 7, while "7x" or a missing file gives 0.
uint64_t latest_choice(const fs::path& file) {
  auto text = read_file_text(choice_path(file), 64);
  uint64_t number = 0;
  if (!text) return number;
  std::string digits = trim(*text);
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  return error == std::errc() && end == digits.data() + digits.size() ? number : 0;
}

}  // namespace

fs::path watch_making_path() {
  return making_path(watch_file_path());
}

std::vector<std::string> load_watch_making() {
  auto text = read_file_text(watch_making_path());
  if (!text) return {};
  return read_json_text<std::vector<std::string>>(*text).value_or(std::vector<std::string>{});
}

std::optional<std::string> take_watch_video(const std::string& path, bool making) {
  // The video's stamp is looked at before watch.json is taken: the drive may not answer, and
  // every other change of the watch waits while it is taken.
  StampLookup stamps = watch_stamps_for_done(load_watch(), path);
  // No lookup means that no folder is watched or the path lies outside it: there is nothing to
  // record, and that is no failure.
  if (!stamps) return std::nullopt;
  return with_watch_lock([&](const fs::path& file) -> std::optional<std::string> {
    // Loaded again under the lock, since another writer may have stored something after the stamps
    // were looked at. If the folder is now a different one that does not hold the path,
    // mark_watch_done answers false and nothing is written.
    Watch watch = load_watch();
    if (!mark_watch_done(watch, path, stamps)) return std::nullopt;
    // The note goes to disk before watch.json. Cut short between the two, a new video is still
    // unseen and the next scan offers it; in the other order it would count as handled with no
    // note left to take it up again.
    if (making) {
      std::vector<std::string> noted = load_watch_making();
      const std::string text = path_text(path);
      if (std::find(noted.begin(), noted.end(), text) == noted.end()) {
        noted.push_back(text);
        if (auto failure = save_making(file, noted)) return failure;
      }
    }
    return save_watch(file, watch);
  });
}

// A path that was not noted is no failure and writes nothing. It is compared in the path_text
// form, the one take_watch_video stored.
std::optional<std::string> finish_watch_video(const std::string& path) {
  return with_watch_lock([&](const fs::path& file) -> std::optional<std::string> {
    std::vector<std::string> noted = load_watch_making();
    auto left = std::erase(noted, path_text(path));
    return left ? save_making(file, noted) : std::nullopt;
  });
}

// A noted video is still to be made only while it lies in the watched folder and its file has the
// stamp recorded when it was taken. One that is gone or has changed since loses its note; a
// changed one is left to the scan, which sees it as new.
std::vector<std::string> unfinished_watch_videos() {
  const std::vector<std::string> noted = load_watch_making();
  if (noted.empty()) return {};
  const Watch watch = load_watch();
  // Looked at before watch.json is taken: the drive may not answer.
  std::vector<std::string> still, dropped;
  for (const auto& path : noted) {
    auto seen = watch.seen.find(path);
    auto stamp = !watch.folder.empty() && is_within_lexically(path, watch.folder) &&
                         seen != watch.seen.end()
                     ? file_stamp(path)
                     : std::nullopt;
    (stamp && *stamp == seen->second ? still : dropped).push_back(path);
  }
  if (!dropped.empty()) {
    // Forgetting them is tidying only: a failure leaves them to be looked at again next time.
    (void)with_watch_lock([&](const fs::path& file) -> std::optional<std::string> {
      // Read again under the lock, because videos may have been noted or finished meanwhile; only
      // the dropped paths are taken out of the current list.
      std::vector<std::string> now = load_watch_making();
      for (const auto& path : dropped) std::erase(now, path);
      return save_making(file, now);
    });
  }
  return still;
}

// Each choice first takes a number, then walks the folder without the lock, and stores its result
// only if no later number was taken. If one choice takes 4 and another takes 5 during the first
// one's walk, the first finds 5, stores nothing and answers with the folder stored at that moment.
std::optional<std::string> choose_watch_folder(const std::string& folder, WatchState& chosen,
                                               const std::function<void()>& after_walk) {
  uint64_t number = 0;
  auto failure = with_watch_lock([&](const fs::path& file) {
    number = latest_choice(file) + 1;
    return write_file_atomically(choice_path(file), std::to_string(number) + "\n");
  });
  if (failure) return failure;
  // The walk may take long: other writers go on meanwhile.
  Watch watch;
  if (!folder.empty()) {
    watch.folder = path_text(folder);
    // Whatever is there already counts as seen, old or new.
    for (const auto& video : find_watch_videos(folder)) watch.seen[video.text] = video.stamp;
  }
  if (after_walk) after_walk();
  std::string stored_folder;
  failure = with_watch_lock([&](const fs::path& file) -> std::optional<std::string> {
    // A choice begun since stands instead, with what it stores.
    if (latest_choice(file) != number) {
      stored_folder = load_watch().folder;
      return std::nullopt;
    }
    stored_folder = watch.folder;
    // Saved before the notes are removed, so a failed save leaves the old choice together with its
    // notes.
    if (auto failed = save_watch(file, watch)) return failed;
    // A new choice starts afresh: nothing of the old one waits to be made.
    std::error_code ec;
    fs::remove(making_path(file), ec);
    return std::nullopt;
  });
  if (failure) return failure;
  chosen = watch_state_of(stored_folder);
  return std::nullopt;
}

// The form in which paths are stored and compared in the watch files. Bytes that are not UTF-8 are
// replaced, so the text may not lead back to the file; WatchVideo carries the real path beside it.
std::string path_text(const fs::path& path) {
  return utf8_lossy(path.native());
}

// Follows symbolic links. A time before 1970 gives none, as the seconds are kept unsigned.
std::optional<FileStamp> file_stamp(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  if (st.st_mtim.tv_sec < 0) return std::nullopt;
  return FileStamp{static_cast<uint64_t>(st.st_size), static_cast<uint64_t>(st.st_mtim.tv_sec)};
}

// Only ASCII letters are lowered, so "CLIP.MP4" matches "mp4". A file named just ".mp4" has no
// extension by the rules of fs::path and is no video.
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

// Walks with its own stack instead of recursion; the folder itself has depth 0, and folders below
// kWatchDepth are not entered. A folder that cannot be read ends only its own listing, so the
// result may be partial, and it comes in no particular order.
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
      // Links are not followed, so the walk cannot run in a circle or leave the folder through
      // one.
      if (type_ec || fs::is_symlink(status)) continue;
      if (fs::is_directory(status)) {
        if (depth < kWatchDepth) stack.emplace_back(path, depth + 1);
        continue;
      }
      if (!fs::is_regular_file(status) || !is_video_name(path.filename())) continue;
      auto stamp = file_stamp(path);
      // An empty file may not have been filled yet. Left out here, it is not counted as seen when
      // a folder is chosen either, so it can be offered once it has content.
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
  if (is_within(folder, output_dir) || is_within(output_dir, folder)) return kWatchFolderOverlaps;
  return std::nullopt;
}

// True only when the folder was evidently removed from the drive that home is on; any doubt
// answers false. With /home/u/clips/new missing, /home/u/clips is looked at next: on home's drive
// the answer is true, on another drive false.
bool watch_folder_gone(const fs::path& folder, const fs::path& home) {
  if (home.empty() || !folder.is_absolute() || !is_within_lexically(folder, home)) return false;
  struct stat home_stat {}, there {};
  if (::stat(home.c_str(), &home_stat) != 0) return false;
  if (::stat(folder.c_str(), &there) == 0 && S_ISDIR(there.st_mode)) return false;
  // The nearest of its folders that is still there; a drive that is out leaves none of its
  // own, only the place it was plugged in at, on another drive.
  for (fs::path up = folder.parent_path(); !up.empty(); up = up.parent_path()) {
    struct stat st {};
    if (::stat(up.c_str(), &st) == 0) return S_ISDIR(st.st_mode) && st.st_dev == home_stat.st_dev;
    // Only "not there" lets the search go on upward. Another error, such as a refused permission,
    // says nothing about whether the folder still exists.
    if (errno != ENOENT && errno != ENOTDIR) return false;
    if (up == up.parent_path()) break;
  }
  return false;
}

// With `present` and `gone` both false, the folder cannot be reached now but may come back, as
// when its drive is out.
WatchState watch_state_of(const std::string& folder) {
  if (folder.empty()) return {};
  std::error_code ec;
  WatchState state;
  state.folder = folder;
  state.present = fs::is_directory(folder, ec);
  if (!state.present && watch_folder_gone(folder, home_dir())) state.gone = true;
  return state;
}

std::vector<std::string> watch_scan_paths(const Watch& watch, const fs::path& output_dir,
                                          uint64_t now_s) {
  if (watch.folder.empty()) return {};
  const fs::path folder = watch.folder;
  // The output folder as the walk spells it, when it lies inside the watched folder.
  std::optional<fs::path> skip;
  // The output folder is passed in for each scan and may lie inside the watched one by now. With
  // /v watched and /v/out as output, everything under /v/out is passed over; if the two are the
  // same folder, nothing is offered.
  if (auto below = path_below(output_dir, folder)) skip = *below == "." ? folder : folder / *below;
  std::vector<WatchVideo> offer;
  for (auto& video : find_watch_videos(folder)) {
    if (skip && is_within_lexically(video.path, *skip)) continue;
    auto seen = watch.seen.find(video.text);
    if (seen != watch.seen.end() && seen->second == video.stamp) continue;
    // A modification time in the future counts as age 0, since the unsigned subtraction would
    // otherwise wrap to a huge age and offer the file at once.
    uint64_t age = video.stamp.mtime_s > now_s ? 0 : now_s - video.stamp.mtime_s;
    if (age < kWatchSettleSeconds) continue;
    offer.push_back(std::move(video));
  }
  // Oldest first, with the path deciding ties, so the order does not depend on how the drive lists
  // its files. What the limit cuts off can come up in a later scan, once earlier videos are
  // recorded.
  std::sort(offer.begin(), offer.end(), [](const WatchVideo& a, const WatchVideo& b) {
    if (a.stamp.mtime_s != b.stamp.mtime_s) return a.stamp.mtime_s < b.stamp.mtime_s;
    return a.text < b.text;
  });
  std::vector<std::string> paths;
  for (size_t i = 0; i < offer.size() && i < kWatchScanLimit; ++i) paths.push_back(offer[i].text);
  return paths;
}

bool mark_watch_done(Watch& watch, const std::string& path) {
  return mark_watch_done(watch, path, [](const std::string& p) { return file_stamp(p); });
}

// Looks at the drive now, so that the lookup it returns answers from memory while the lock is
// held. The other remembered files are looked at only when one more entry would pass the limit and
// some may have to be forgotten.
StampLookup watch_stamps_for_done(const Watch& watch, const std::string& path) {
  auto looked = std::make_shared<std::map<std::string, std::optional<FileStamp>>>();
  if (watch.folder.empty() || !is_within_lexically(path, watch.folder)) return {};
  (*looked)[path] = file_stamp(path);
  if (watch.seen.size() + 1 > kWatchSeenLimit) {
    for (const auto& entry : watch.seen) (*looked)[entry.first] = file_stamp(entry.first);
  }
  // A remembered path that was not looked at answers with its recorded stamp, so it counts as
  // unchanged and is not dropped. The shared map keeps the stamps alive in each copy of the
  // lookup.
  return [looked, remembered = watch.seen](const std::string& p) -> std::optional<FileStamp> {
    if (auto it = looked->find(p); it != looked->end()) return it->second;
    auto seen = remembered.find(p);
    return seen == remembered.end() ? std::nullopt : std::optional<FileStamp>(seen->second);
  };
}

// False means only that the path is not in a watched folder. A video without a stamp adds no entry
// but still answers true. Forgetting stops as soon as the count is back within the limit.
bool mark_watch_done(Watch& watch, const std::string& path, const StampLookup& stamp_of) {
  if (watch.folder.empty() || !is_within_lexically(path, watch.folder)) return false;
  if (auto stamp = stamp_of(path)) watch.seen[path_text(path)] = *stamp;
  if (watch.seen.size() <= kWatchSeenLimit) return true;
  // Over the bound: forget first the entries whose files are gone, then those whose files
  // have changed since (they are offered again either way). An entry that still matches its
  // file stays, or that handled video would be offered again.
  for (bool gone_only : {true, false}) {
    for (auto it = watch.seen.begin();
         it != watch.seen.end() && watch.seen.size() > kWatchSeenLimit;) {
      auto stamp = stamp_of(it->first);
      bool drop = gone_only ? !stamp : (!stamp || *stamp != it->second);
      it = drop ? watch.seen.erase(it) : std::next(it);
    }
  }
  return true;
}

}  // namespace tovu
