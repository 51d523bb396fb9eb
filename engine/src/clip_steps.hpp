#pragma once
// The pieces of the clips commands, shared by the files that make them up: the clips file and
// a clip's record (clip_records.cpp), the footage's words (clip_words.cpp), finding clips
// (clip_finding.cpp), where a clip's picture is taken (clip_pictures.cpp), what a saved clip is
// made of (clip_parts.cpp), saving clips (clip_save.cpp) and what a re-save takes again and
// replaces (clip_resave.cpp). cmd_clips.cpp holds the commands themselves.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis.hpp"
#include "cli.hpp"
#include "db.hpp"
#include "files.hpp"
#include "lib/files.hpp"
#include "lib/json.hpp"
#include "media.hpp"
#include "project.hpp"
#include "render.hpp"
#include "words.hpp"

namespace tovu::standin {

// The clips file, locked from a read to its rewrite, and the clip at a document's bounds.
std::optional<Json> read_clips(const std::string& hash);
void write_clips(const std::string& hash, const Json& doc);
FileLock lock_clips(const std::string& hash);
Json* find_clip(Json& doc, double start_s, double end_s);
double number_of(const Json& object, const char* key, double fallback);
bool recorded_by_another_clip(const Json& list, const Json* clip, const std::string& path);

// One file a clip's record names: where it is, and which file Tovu wrote there (null when the
// record does not say).
struct RecordedFile {
  fs::path path;
  Json written;
};
std::optional<RecordedFile> recorded_file(const Json& saved, const char* key);

// The footage's words, and how a clip's record holds them.
std::vector<Analysis> analyse_all(const Footage& footage);
std::vector<Word> all_words(const Footage& footage, const std::vector<Analysis>& analyses);
Json words_json(const std::vector<Word>& words);
std::string said_of(const std::vector<Word>& words);
Json pauses_of(const std::vector<Word>& words);

// Finding clips.

// What a clips job was asked for.
struct ClipsAsk {
  bool ai = false;
  std::string length;
  long long count = 8;
  std::string kind;
  std::string focus;
};

ClipsAsk read_clips_ask(const Args& args);
Footage probe_recorded(sql::Database& db, const Args& args);
std::vector<Word> transcribe(const Footage& footage, const std::vector<Analysis>& analyses);
std::vector<Window> candidate_clips(const Footage& footage, const std::vector<Analysis>& analyses,
                                    const std::string& length, const Args& args);
Weights clip_weights(const ClipsAsk& ask);

// The best candidates that clash with no clip kept (with --more) nor with each other: the
// picked ones in reel order, and up to five more that nearly made it.
struct ClipPicks {
  std::vector<size_t> picked, maybe;
};

ClipPicks pick_clips(const std::vector<Window>& candidates, const Footage& footage,
                     const Args& args, long long count);
Json announce_picks(const ClipPicks& picks, const std::vector<Window>& candidates,
                    const Footage& footage, const std::vector<Word>& words, const ClipsAsk& ask);
Json chosen_by_json(const Args& args, const ClipsAsk& ask, const ClipPicks& picks,
                    const std::vector<Window>& candidates);
Json asked_json(const Args& args, const ClipsAsk& ask);
void write_found_clips(const Footage& footage, const Args& args, const Json& clips,
                       const Json& chosen_by, const Json& asked);

// Where a clip's picture is taken.
double person_cx(const Source& s, int64_t t_ms);
std::pair<const Source*, int64_t> member_at(const Footage& footage, double reel_s);

// What a saved clip is made of.

// What every clip of one save-clips job shares.
struct ClipSaving {
  ClipSaving(const Args& a, const Footage& f) : args(a), footage(f) {}
  const Args& args;
  const Footage& footage;
  bool premake = false;
  RenderLook base;
  std::string captions;
  std::optional<HeldFolder> project;  // held open; none when made ahead
  std::optional<HeldFolder> clips;    // its Clips folder, made when first written to
  const HeldFolder& clips_dir() {
    if (!clips) clips = own_folder_or_fail(*project, "Clips");
    return *clips;
  }
  fs::path premade_dir;
  std::vector<Word> words;  // only with captions
  size_t total = 0;         // clips to save
};

std::vector<std::pair<double, double>> kept_ranges(const Json& clip, double start, double end);
RenderLook clip_look(const ClipSaving& job, const Json& clip);

// The parts to render for the kept ranges, with the words said in them on the clip's time.
struct ClipParts {
  std::vector<RenderPart> parts;
  std::vector<Word> words;
};

ClipParts clip_parts(const ClipSaving& job, const Json& clip,
                     const std::vector<std::pair<double, double>>& keep);
fs::path premade_clip_path(const ClipSaving& job, const Json& clip, double start, double end,
                           const RenderLook& look);
std::string editor_xml(const std::string& name, const std::vector<RenderPart>& parts);

// Saving clips.
std::vector<size_t> clips_to_save(const Json& list, const std::vector<long long>& only);
void save_clip(ClipSaving& job, const Json& clip, size_t n);

// What a re-save takes again and replaces.

// The name the clip was saved under before, to be taken again: its files are replaced once the
// new ones are whole, rather than a numbered name taken beside them that alternates with each
// save. Only while the video there is still the very file the clip's record says Tovu wrote, in
// this Clips folder, and no other clip records it; each of its captions and editor file that
// this save writes must be the clip's own there too, or no file at all. A file moved away, or
// another under the name (the user's own video, captions or editor file), stays as it is, and
// the clip takes a name of its own. The records are those of the clips file as it is now, read
// under its lock: a clip saved earlier in this job, or by the app meanwhile, may have taken the
// name since the job began.
struct EarlierName {
  std::string stem;  // empty: none to take again
  bool captions_own = false;
  bool editor_own = false;
};
EarlierName earlier_name(ClipSaving& job, const Json& clip);

// One file a save made for a clip: the record's key for it, which file it is, and the slot that
// has a stop remove it until the record names it (-1: none, a file put over the clip's own).
struct MadeClipFile {
  const char* key;
  fs::path target;
  std::optional<struct stat> status;
  int unrecorded = -1;
};

void record_saved_clip(const Footage& footage, const HeldFolder& clips, double start, double end,
                       const std::vector<MadeClipFile>& made);

}  // namespace tovu::standin
