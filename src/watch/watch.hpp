#pragma once
// The watched folder: which folder the user watches and which of its videos have already
// been offered, kept in watch.json in the work folder. Nothing is kept in memory between
// calls; every operation reads the file afresh.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/json_fields.hpp"

namespace tovu {

// Size in bytes and modification time in whole seconds since 1970.
struct FileStamp {
  uint64_t size = 0;
  uint64_t mtime_s = 0;
  bool operator==(const FileStamp&) const = default;
  // Stored as [size, mtime_s].
  static constexpr JsonForm kForm = JsonForm::Array;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("size", self.size);
    field("mtime_s", self.mtime_s);
  }
};

struct Watch {
  std::string folder;                     // trimmed; empty when nothing is watched
  std::map<std::string, FileStamp> seen;  // path text -> stamp, in byte order of the key
  // Stored as {"folder", "seen"}, and read from [folder, seen] too.
  static constexpr JsonForm kForm = JsonForm::ObjectOrArray;
  static void fields(auto& self, auto&& field) {
    field("folder", self.folder);
    field("seen", self.seen);
  }
};

struct WatchVideo {
  std::filesystem::path path;
  std::string text;  // the path as text
  FileStamp stamp;
};

inline constexpr size_t kWatchSeenLimit = 5000;
inline constexpr size_t kWatchScanLimit = 50;
inline constexpr uint64_t kWatchSettleSeconds = 10;
inline constexpr int kWatchDepth = 4;

inline constexpr const char* kWatchFolderMissing = "Tovu can't find that folder.";
inline constexpr const char* kWatchFolderOverlaps =
    "Pick a folder apart from where Tovu saves what it makes, or it would make highlights of "
    "its own highlights.";

std::filesystem::path watch_file_path();
// The stored state; the empty Watch when the file is missing, unreadable or not valid.
Watch load_watch();
Watch parse_watch(const std::string& text);
std::string serialize_watch(const Watch& watch);
// Writes watch.json.part and renames it over watch.json; the failure's words, or nothing.
std::optional<std::string> save_watch(const std::filesystem::path& file, const Watch& watch);

// A path as text: bytes that are not UTF-8 are replaced.
std::string path_text(const std::filesystem::path& path);
// Size and modification time, links followed; none when unreadable or before 1970.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);
bool is_video_name(const std::filesystem::path& name);

// Video files of nonzero size in the folder and up to four levels of subfolders; hidden
// entries and links are skipped.
std::vector<WatchVideo> find_watch_videos(const std::filesystem::path& folder);

// The sentence that refuses the folder, or nothing when it may be watched.
std::optional<std::string> watch_refusal_text(const std::string& folder,
                                              const std::filesystem::path& output_dir);

// The watch folder as the page sees it: none, or the folder and whether it is there; and, for
// a folder that is not, whether it is gone for good.
struct WatchState {
  std::optional<std::string> folder;
  bool present = false;
  // Set (true) only for a folder that is not there although the drive it was on is: it lies in
  // the home folder, and the nearest of its folders still there is on the home folder's drive.
  // It was renamed, moved or deleted, and nothing plugged in will bring it back.
  std::optional<bool> gone;
  static void fields(auto& self, auto&& field) {
    field("folder", self.folder);
    field("present", self.present);
    field("gone", self.gone, omit_unset);
  }
};

// The state of a stored folder text.
WatchState watch_state_of(const std::string& folder);

// Whether the folder is gone for good (WatchState::gone), against this home folder.
bool watch_folder_gone(const std::filesystem::path& folder, const std::filesystem::path& home);

// Chooses the folder to watch (empty: stop watching), one the caller has checked; the videos
// already there count as seen. Each choice is numbered as it begins (in watch.json.choice,
// under the lock of watch.json) and saved only while no later choice has begun, so that of
// two choices whose walks overlap the later one stands, however long each walk takes; the
// earlier one then answers the state the later one stored. `chosen` is the state stored; the
// failure's words, or nothing. `after_walk`, which only tests pass, is called once the folder
// has been walked.
std::optional<std::string> choose_watch_folder(const std::string& folder, WatchState& chosen,
                                               const std::function<void()>& after_walk = {});

// The videos to offer: unseen or changed, settled, outside the output folder, oldest first.
std::vector<std::string> watch_scan_paths(const Watch& watch,
                                          const std::filesystem::path& output_dir, uint64_t now_s);

// The videos the loop has taken and not yet finished with (made, failed or skipped): kept in
// watch.json.making beside watch.json, as a JSON list of path texts, so that one whose making
// Tovu's end or the user's Stop cut short is taken again at the next start. Unreadable, it
// holds nothing.
std::filesystem::path watch_making_path();
std::vector<std::string> load_watch_making();

// Marks the video done as mark_watch_done does (its read and write one cycle under the lock
// beside watch.json, watch.json.lock, which every writer takes, so two windows never drop each
// other's stamps) and, with `making`, also notes it as being made
// (noted first, so that no end between the two writes loses it). The failure's words, or
// nothing.
std::optional<std::string> take_watch_video(const std::string& path, bool making);
// The loop is finished with the video: it is no longer noted as being made.
std::optional<std::string> finish_watch_video(const std::string& path);
// The videos noted as being made that are still to make: in the watched folder, and there as
// they were when marked done (a changed one is offered by the scan again, a gone one has
// nothing to make). The others are forgotten.
std::vector<std::string> unfinished_watch_videos();

// How a file's stamp is looked up: file_stamp, or what was looked at before.
using StampLookup = std::function<std::optional<FileStamp>(const std::string& path)>;

// Marks a handled video as seen, its stamp and those of the files remembered looked up by
// `stamp_of`. False when the path is not inside the watched folder (the state is then unchanged
// and need not be written).
bool mark_watch_done(Watch& watch, const std::string& path, const StampLookup& stamp_of);
bool mark_watch_done(Watch& watch, const std::string& path);

// The stamps mark_watch_done(watch, path) looks at: the handled video's, and when the state is
// at its bound those of the files remembered. Looked at before watch.json is taken, since they
// may lie on a drive that does not answer; an entry not looked at here is kept as it is.
StampLookup watch_stamps_for_done(const Watch& watch, const std::string& path);

}  // namespace tovu
