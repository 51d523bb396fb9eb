#pragma once
// The music clips can carry: the tracks that come with the app (listed in tracks.json of the
// built-in music folder) and the user's own, copied into the work folder's folder music.
// A track is named "tovu/<file>" or "mine/<file>".
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/app.hpp"
#include "lib/json_fields.hpp"

namespace tovu {

inline constexpr uintmax_t kMaxMusicBytes = 209715200;  // 200 MiB

// One entry of tracks.json.
struct ListedTrack {
  std::string file;
  std::string title;
  std::optional<std::string> artist;
  std::optional<std::string> licence;
  std::optional<std::string> mood;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("file", self.file);
    field("title", self.title);
    field("artist", self.artist);
    field("licence", self.licence);
    field("mood", self.mood);
  }
};

struct ListedTracks {
  std::vector<ListedTrack> tracks;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) { field("tracks", self.tracks, may_omit); }
};

// A track as the interface gets it.
struct MusicTrack {
  std::string id;
  std::string title;
  std::optional<std::string> artist;
  std::optional<std::string> mood;
  std::optional<std::string> licence;
  std::string path;
  bool mine = false;
  static void fields(auto& self, auto&& field) {
    field("id", self.id);
    field("title", self.title);
    field("artist", self.artist);
    field("mood", self.mood);
    field("licence", self.licence);
    field("path", self.path);
    field("mine", self.mine);
  }
};

// The extension, ASCII letters lower-cased, is mp3, m4a, aac, wav, flac, ogg or opus.
bool is_music_extension(const std::filesystem::path& path);
// The user's music folder: <work>/music.
std::filesystem::path music_folder();
// The title of an own track from its file name: the stem's words (split at white space, "-"
// and "_") joined by single spaces; the stem itself when no word is left; "Track" without a stem.
std::string title_from_file_name(const std::filesystem::path& name);
// The track of one of the user's files; none when its name is not valid text.
std::optional<MusicTrack> track_from_file(const std::filesystem::path& path);
// The built-in tracks of tracks.json in that folder, in file order; none for a broken index.
std::vector<MusicTrack> listed_tracks(const std::filesystem::path& folder);
// The name an added copy of `source` tries at its n-th try: its own file name first, then
// "<stem> <n>.<extension>" from n = 2, the stem cut at a character's edge where the whole would
// pass `max_bytes` (the drive's longest name).
std::filesystem::path music_file_name(const std::filesystem::path& source, uint64_t n,
                                      size_t max_bytes = 255);

// The commands' bodies.
std::vector<MusicTrack> music_tracks(App& app);
// `before_copy`, given only by tests, runs once the file has been measured and the target
// chosen, right before the copy.
MusicTrack add_music(App& app, const std::string& path,
                     const std::function<void()>& before_copy = {});
void remove_music(const std::string& id);

}  // namespace tovu
