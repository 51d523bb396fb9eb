#pragma once
// The home list: one entry per project the engine's database knows (a video, a reel, or a
// file only opened), newest first, with the figures of its newest run above the deletion
// watermark, its marks and verdicts, whether its sources are on disk and its preview strip.
// Hidden projects are left out and the names the user gave replace the derived ones.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/json_fields.hpp"
#include "media/media_view.hpp"

namespace tovu::library {

struct LibraryEntry {
  std::string file_hash;
  std::string source_file;
  std::string name;
  std::string file_name;
  bool present = false;
  std::optional<double> duration_s;  // null when not finite
  int64_t run_count = 0;
  int64_t segment_count = 0;
  int64_t clip_count = 0;
  bool made_cut = false;
  double cut_seconds = 0;
  int64_t still_count = 0;
  int64_t label_count = 0;
  int64_t pending_verdicts = 0;
  int64_t verdicts_yes = 0;
  int64_t verdicts_no = 0;
  std::string last_seen;
  int64_t clips = 0;  // members of a reel; 0 for a plain video
  std::optional<StripGeometry> strip;
  std::optional<std::string> strip_path;
  static void fields(auto& self, auto&& field) {
    field("file_hash", self.file_hash);
    field("source_file", self.source_file);
    field("name", self.name);
    field("file_name", self.file_name);
    field("present", self.present);
    field("duration_s", self.duration_s);
    field("run_count", self.run_count);
    field("segment_count", self.segment_count);
    field("clip_count", self.clip_count);
    field("made_cut", self.made_cut);
    field("cut_seconds", self.cut_seconds);
    field("still_count", self.still_count);
    field("label_count", self.label_count);
    field("pending_verdicts", self.pending_verdicts);
    field("verdicts_yes", self.verdicts_yes);
    field("verdicts_no", self.verdicts_no);
    field("last_seen", self.last_seen);
    field("clips", self.clips);
    field("strip", self.strip);
    field("strip_path", self.strip_path);
  }
};

// Where a page of the list starts: after the entry last seen at `last_seen` with that hash
// (the list's order is the time, newest first, then the greater hash).
struct LibraryAfter {
  std::string last_seen;
  std::string file_hash;
  static constexpr JsonRules kRules = JsonRules::Arguments;
  static void fields(auto& self, auto&& field) {
    field("lastSeen", self.last_seen);
    field("fileHash", self.file_hash);
  }
};

// Which of the entries: all of them by default, or a page of at most `limit` (after `after`,
// else from the newest), so that a large library shows its newest at once and reads the rest
// a page at a time.
struct LibraryPage {
  std::optional<uint32_t> limit;
  std::optional<LibraryAfter> after;
};

// The list (or the page of it asked for); no database gives an empty one. Failures are
// CommandError in the database's words; nothing is answered in part. The rows are read in one
// read of the database, which is let go of before any file is looked at. `while_looking`, given
// only by tests, runs when the disk is looked at.
std::vector<LibraryEntry> library(const LibraryPage& page = {},
                                  const std::function<void()>& while_looking = {});

// The list with a tag that changes whenever it does.
struct TaggedLibrary {
  std::string tag;
  std::optional<std::vector<LibraryEntry>> entries;  // null: still the list `known` tags
  static void fields(auto& self, auto&& field) {
    field("tag", self.tag);
    field("entries", self.entries);
  }
};

// The list (or the page) with its tag, whose entries are null when `known` is the tag of it as
// it stands: a caller holding that list (or page) reads it again only when it changed.
TaggedLibrary library_if_changed(const std::optional<std::string>& known,
                                 const LibraryPage& page = {});

}  // namespace tovu::library
