#include "music/music_library.hpp"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include "command/command.hpp"
#include "command/grants.hpp"
#include "folders/work_dir.hpp"
#include "lib/files.hpp"
#include "lib/opened_folder.hpp"
#include "lib/unicode.hpp"
#include "lib/text.hpp"
#include "naming/folder_name.hpp"
#include "run/engine_location.hpp"

namespace tovu {

namespace {

namespace fs = std::filesystem;

constexpr const char* kOnlyOwnMusic = "Only music you added can be removed.";

// A name with no folder part: not empty, not "." or "..", no separator of either kind, no NUL.
bool is_bare_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// Full Unicode lower-casing, as the sort of own tracks compares titles.
std::string lower_cased(const std::string& text) { return unicode_lower(text); }

void grant(App& app, const fs::path& file) {
  if (app.grants) grant_file_access(*app.grants, file);
}

std::string with_error(const char* sentence, const std::string& error) {
  return std::string(sentence) + " (" + error + ")";
}

constexpr const char* kTooBig = "That file is too big to use as music.";
// How many numbered names an added track tries before giving up.
constexpr uint64_t kMostMusicNames = 10000;

// The names of the copies an add makes before they take their track's name: "<prefix><pid>-<n>".
constexpr std::string_view kAddedPartPrefix = ".added.part-";

struct Copied {
  bool too_big = false;  // more than the limit was there to copy
  int error = 0;         // the errno of a failure
};

// Copies the open file from its start into a new file made in the held folder under a name of
// its own, "<…>.part-<pid>-<n>" (which a later add clears once this process is gone), with the
// source's permissions; `made` is set to that name. More than `limit` bytes, or a failure,
// removes the new file again.
Copied copy_opened_file(int from, int folder, std::string& made, uint64_t limit) {
  struct stat st {};
  if (::fstat(from, &st) != 0) return {false, errno};
  static std::atomic<unsigned> copies{0};
  UniqueFd to;
  for (int attempt = 0; attempt < 100 && !to; ++attempt) {
    made = std::string(kAddedPartPrefix) + std::to_string(::getpid()) + "-" + std::to_string(++copies);
    to = UniqueFd(::openat(folder, made.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777));
    if (!to && errno != EEXIST) break;
  }
  if (!to) return {false, errno};
  Copied copied;
  uint64_t done = 0;
  off_t offset = 0;
  bool in_kernel = true;
  std::unique_ptr<char[]> buffer;
  constexpr size_t kChunk = size_t{1} << 20;
  // One byte past the limit is enough to tell a file too big.
  while (done <= limit && copied.error == 0) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, limit + 1 - done));
    ssize_t n;
    if (in_kernel) {
      n = ::sendfile(to.get(), from, &offset, want);
      if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
        in_kernel = false;
        continue;
      }
    } else {
      if (!buffer) buffer.reset(new char[kChunk]);
      n = ::pread(from, buffer.get(), want, offset);
      if (n > 0) {
        copied.error = write_all(to.get(), std::string_view(buffer.get(), static_cast<size_t>(n)));
        offset += n;
      }
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) copied.error = errno;
    if (n <= 0) break;
    done += static_cast<uint64_t>(n);
  }
  copied.too_big = copied.error == 0 && done > limit;
  if (copied.error == 0 && !copied.too_big && ::fsync(to.get()) != 0) copied.error = errno;
  if (copied.error == 0 && !copied.too_big && ::close(to.release()) != 0) copied.error = errno;
  if (copied.error != 0 || copied.too_big) ::unlinkat(folder, made.c_str(), 0);
  return copied;
}

}  // namespace

bool is_music_extension(const fs::path& path) {
  std::string ext = path.extension().string();
  if (ext.size() < 2 || !is_valid_utf8(ext)) return false;
  ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  });
  return ext == "mp3" || ext == "m4a" || ext == "aac" || ext == "wav" || ext == "flac" ||
         ext == "ogg" || ext == "opus";
}

fs::path music_folder() {
  return resolve_work_dir() / "music";
}

std::string title_from_file_name(const fs::path& name) {
  std::string stem = name.stem().string();
  if (stem.empty()) return "Track";
  std::string spaced = stem;
  std::replace(spaced.begin(), spaced.end(), '-', ' ');
  std::replace(spaced.begin(), spaced.end(), '_', ' ');
  std::string title = collapse_white_space(spaced, std::string::npos);
  return title.empty() ? stem : title;
}

std::optional<MusicTrack> track_from_file(const fs::path& path) {
  std::string name = path.filename().string();
  if (!is_valid_utf8(name)) return std::nullopt;
  MusicTrack track;
  track.id = "mine/" + name;
  track.title = title_from_file_name(path.filename());
  track.path = path.string();
  track.mine = true;
  return track;
}

std::vector<MusicTrack> listed_tracks(const fs::path& folder) {
  auto text = read_file_text(folder / "tracks.json");
  if (!text) return {};
  ParsedJson parsed = parse_json(*text);
  if (!parsed.ok) return {};
  ListedTracks listed;
  try {
    listed = JsonReader(parsed.repeated).record<ListedTracks>(parsed.root);
  } catch (const RecordError&) {
    return {};
  }
  std::vector<MusicTrack> tracks;
  for (auto& entry : listed.tracks) {
    std::error_code ec;
    if (!is_bare_file_name(entry.file) || !fs::is_regular_file(folder / entry.file, ec) ||
        !is_music_extension(entry.file)) {
      continue;
    }
    tracks.push_back(MusicTrack{"tovu/" + entry.file, entry.title, entry.artist, entry.mood,
                                entry.licence, (folder / entry.file).string(), false});
  }
  return tracks;
}

fs::path music_file_name(const fs::path& source, uint64_t n, size_t max_bytes) {
  fs::path name = source.filename();
  if (n <= 1) return name;
  std::string stem = name.stem().string();
  std::string ext = name.extension().string();
  if (stem.empty()) stem = "track";
  ext = ext.empty() ? "mp3" : ext.substr(1);
  // The number and the extension stay whole; a stem that leaves them no room is cut in bytes,
  // at a character's edge.
  const std::string ending = " " + std::to_string(n) + "." + ext;
  if (stem.size() + ending.size() > max_bytes)
    stem = utf8_prefix(stem, max_bytes > ending.size() ? max_bytes - ending.size() : 0);
  return stem + ending;
}

std::vector<MusicTrack> music_tracks(App& app) {
  std::vector<MusicTrack> tracks;
  if (auto builtin = resolve_music_dir(app)) tracks = listed_tracks(*builtin);
  std::vector<MusicTrack> own;
  std::error_code ec;
  fs::directory_iterator it(music_folder(), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code status_error;
    if (!fs::is_regular_file(it->path(), status_error) || !is_music_extension(it->path())) continue;
    if (auto track = track_from_file(it->path())) own.push_back(std::move(*track));
  }
  std::vector<std::pair<std::string, size_t>> keys;
  for (size_t i = 0; i < own.size(); ++i) keys.emplace_back(lower_cased(own[i].title), i);
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [key, index] : keys) tracks.push_back(own[index]);

  for (const auto& track : tracks) grant(app, track.path);
  return tracks;
}

MusicTrack add_music(App& app, const std::string& given, const std::function<void()>& before_copy) {
  fs::path source = trim(given);
  if (!is_music_extension(source)) {
    throw CommandError("Tovu can use MP3, M4A, AAC, WAV, FLAC, OGG or Opus files as music.");
  }
  // The file is measured and copied through one open descriptor: whatever its name leads to
  // later, the bytes copied are those of the file measured. It is found by walking its path,
  // following only links no other account could have put or changed, so a name in a shared
  // folder never leads to another of the user's files.
  std::error_code ec;
  std::optional<OpenedFile> file;
  if (given.find('\0') != std::string::npos) {
    ec = std::make_error_code(std::errc::invalid_argument);
  } else {
    file = open_regular_file_walked(source, FollowLinks::WhereHeld, ec);
  }
  if (!file && ec == changeable_route_error()) throw CommandError(kChangeableRoute);
  if (!file) throw CommandError(with_error("Tovu couldn't open that file.", ec.message()));
  if (file->size > kMaxMusicBytes) throw CommandError(kTooBig);
  fs::path folder = music_folder();
  fs::create_directories(folder, ec);
  if (ec) throw CommandError(with_error("Tovu couldn't make its music folder.", ec.message()));
  fs::path name = source.filename();
  if (name.empty() || !is_valid_utf8(name.string())) {
    throw CommandError("That file has no name Tovu can read.");
  }
  UniqueFd held(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!held) {
    throw CommandError(with_error("Tovu couldn't make its music folder.", std::strerror(errno)));
  }
  // What a copy cut short left (its Tovu killed partway) goes with the next add; the user's own
  // files stay, whatever their names.
  remove_stale_temporary_files(folder, kAddedPartPrefix);
  if (before_copy) before_copy();
  // The copy is made whole under a name of its own, and only then given its track's name, never
  // over another file: a name taken meanwhile, by another add or anything else, moves it on to
  // the next number.
  std::string made;
  // The file may have grown since it was measured: the copy stops past the limit.
  Copied copied = copy_opened_file(file->fd.get(), held.get(), made, kMaxMusicBytes);
  if (copied.too_big) throw CommandError(kTooBig);
  if (copied.error == 0) {
    copied.error = EEXIST;
    auto copy = entry_status(held.get(), made);
    const size_t longest = longest_name_bytes(held.get());
    for (uint64_t n = 1; copy && copied.error == EEXIST && n <= kMostMusicNames; ++n) {
      name = music_file_name(source, n, longest);
      copied.error = move_entry(held.get(), made, held.get(), name.string(), identity_of(*copy));
    }
    if (!copy) copied.error = ENOENT;
    if (copied.error != 0) ::unlinkat(held.get(), made.c_str(), 0);
  }
  if (copied.error != 0) {
    throw CommandError(with_error("Tovu couldn't copy that file.", std::strerror(copied.error)));
  }
  fs::path target = folder / name;
  grant(app, target);
  auto track = track_from_file(target);
  if (!track) throw CommandError("Tovu couldn't read the copied file's name.");
  return *track;
}

void remove_music(const std::string& id) {
  if (id.rfind("mine/", 0) != 0 || !is_bare_file_name(std::string_view(id).substr(5))) {
    throw CommandError(kOnlyOwnMusic);
  }
  fs::path file = music_folder() / id.substr(5);
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
    throw CommandError(with_error("Tovu couldn't remove that track.", std::strerror(errno)));
  }
}

}  // namespace tovu
