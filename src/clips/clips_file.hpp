#pragma once
// The clips file of a video: "<file hash>.json" in the work folder's folder clips. It is read
// two ways: as a free JSON document for edits, which keep every key they do not mean to change,
// and as the typed ClipsFile for answers. Every rewrite by the app holds the file's own lock in
// the app (ClipListLock) and its advisory lock (which the engine takes too), and replaces it whole
// through a temporary name.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json_fields.hpp"
#include "settings/styles.hpp"  // kUnknownVideo

namespace tovu {

inline constexpr const char* kClipListUnreadable = "Tovu couldn't read its list of clips.";
inline constexpr const char* kClipGone =
    "That clip isn't in the list any more. Find clips again, or reopen this video.";
// How close a clip's stored bounds must be to the bounds that name it.
inline constexpr double kClipTolerance = 0.005;

// [start, end] in seconds.
struct Span {
  double start = 0;
  double end = 0;
  static constexpr JsonForm kForm = JsonForm::Array;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static constexpr const char* kName = "a list of two numbers";
  static void fields(auto& self, auto&& field) {
    field("start", self.start);
    field("end", self.end);
  }
};

// [start, end, text]: one spoken word.
struct WordTriple {
  double start = 0;
  double end = 0;
  std::string text;
  static constexpr JsonForm kForm = JsonForm::Array;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static constexpr const char* kName = "a list of two numbers and a text";
  static void fields(auto& self, auto&& field) {
    field("start", self.start);
    field("end", self.end);
    field("text", self.text);
  }
};

struct ChosenBy {
  std::string picker;
  std::optional<std::string> model;
  double cost_usd = 0;
  std::optional<std::string> detail;
  std::optional<std::string> from;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("picker", self.picker, may_omit);
    field("model", self.model);
    field("cost_usd", self.cost_usd, may_omit);
    field("detail", self.detail);
    field("from", self.from);
  }
};

struct ClipParts {
  double hook = 0;
  double flow = 0;
  double payoff = 0;
  double stands_alone = 0;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("hook", self.hook);
    field("flow", self.flow);
    field("payoff", self.payoff);
    field("stands_alone", self.stands_alone);
  }
};

struct BrollIdea {
  double at_s = 0;
  double end_s = 0;
  std::string what;
  std::string words;
  bool use = true;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static constexpr JsonForm kForm = JsonForm::ObjectOrArray;
  static void fields(auto& self, auto&& field) {
    field("at_s", self.at_s);
    field("end_s", self.end_s);
    field("what", self.what);
    field("words", self.words, may_omit);
    field("use", self.use, may_omit);
  }
};

struct SavedClip {
  std::string path;
  std::optional<std::string> captions;
  std::string at;
  std::vector<std::string> notes;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("path", self.path);
    field("captions", self.captions);
    field("at", self.at, may_omit);
    field("notes", self.notes, may_omit);
  }
};

struct Found {
  double start_s = 0;
  double end_s = 0;
  std::optional<std::string> title;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("start_s", self.start_s);
    field("end_s", self.end_s);
    field("title", self.title);
  }
};

struct Poster {
  std::string path;
  double cx = 0.5;
  bool looked = false;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("path", self.path);
    field("cx", self.cx, may_omit);
    field("looked", self.looked, may_omit);
  }
};

// A posting plan. Stored files may name the cover time `coverS`; it reads as `cover_s`.
struct Post {
  std::vector<std::string> to;
  std::map<std::string, std::string> text;
  std::optional<std::string> when;
  std::map<std::string, std::string> posted;
  bool skip = false;
  std::optional<double> cover_s;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static constexpr JsonForm kForm = JsonForm::ObjectOrArray;
  static void fields(auto& self, auto&& field) {
    field("to", self.to, may_omit);
    field("text", self.text, may_omit);
    field("when", self.when);
    field("posted", self.posted, may_omit);
    field("skip", self.skip, may_omit);
    field("cover_s", self.cover_s);
  }
};

struct ClipSuggestion {
  double start_s = 0;
  double end_s = 0;
  std::optional<double> hook_s;
  std::optional<std::string> type;
  std::optional<std::string> title;
  std::vector<std::string> other_titles;
  std::optional<std::string> reason;
  std::optional<double> score;
  std::optional<ClipParts> parts;
  std::optional<std::vector<BrollIdea>> broll;
  std::string said;
  std::vector<Span> cut_words;
  std::vector<Span> pauses;
  std::optional<Json> music;
  std::optional<SavedClip> saved;
  bool kept = false;
  std::optional<Found> found;
  std::vector<WordTriple> words;
  std::optional<Poster> poster;
  std::optional<std::string> edited_at;
  std::optional<Post> post;
  bool mine = false;
  bool is_new = false;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("start_s", self.start_s);
    field("end_s", self.end_s);
    field("hook_s", self.hook_s);
    field("type", self.type);
    field("title", self.title);
    field("other_titles", self.other_titles, may_omit);
    field("reason", self.reason);
    field("score", self.score);
    field("parts", self.parts);
    field("broll", self.broll);
    field("said", self.said, may_omit);
    field("cut_words", self.cut_words, may_omit);
    field("pauses", self.pauses, may_omit);
    field("music", self.music);
    field("saved", self.saved);
    field("kept", self.kept, may_omit);
    field("found", self.found);
    field("words", self.words, may_omit);
    field("poster", self.poster);
    field("edited_at", self.edited_at);
    field("post", self.post);
    field("mine", self.mine, may_omit);
    field("new", self.is_new, may_omit);
  }
};

struct ClipsFile {
  std::string file_hash;
  std::vector<std::string> sources;
  double duration_s = 0;
  std::string made_at;
  ChosenBy chosen_by;
  std::optional<double> teaser_ends_s;
  std::vector<Span> ad_reads;
  std::vector<double> joins;
  std::optional<Json> asked;
  std::vector<ClipSuggestion> clips;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("file_hash", self.file_hash);
    field("sources", self.sources, may_omit);
    field("duration_s", self.duration_s, may_omit);
    field("made_at", self.made_at, may_omit);
    field("chosen_by", self.chosen_by, may_omit);
    field("teaser_ends_s", self.teaser_ends_s);
    field("ad_reads", self.ad_reads, may_omit);
    field("joins", self.joins, may_omit);
    field("asked", self.asked);
    field("clips", self.clips, may_omit);
  }
};

// ---- the clips view: what the clip commands answer, camelCase keys in a fixed order, written
// from the typed record only (keys it does not know never reach the page). Records whose keys
// are the same in the file and the view (SavedClip, Poster, the pairs and triples) serve both.

struct ChosenByView {
  std::string picker;
  std::optional<std::string> model;
  double cost_usd = 0;
  std::optional<std::string> detail;
  std::optional<std::string> from;  // left out when the file has none
  static void fields(auto& self, auto&& field) {
    field("picker", self.picker);
    field("model", self.model);
    field("costUsd", self.cost_usd);
    field("detail", self.detail);
    field("from", self.from, omit_unset);
  }
};

struct ClipPartsView {
  double hook = 0;
  double flow = 0;
  double payoff = 0;
  double stands_alone = 0;
  static void fields(auto& self, auto&& field) {
    field("hook", self.hook);
    field("flow", self.flow);
    field("payoff", self.payoff);
    field("standsAlone", self.stands_alone);
  }
};

struct BrollIdeaView {
  double at_s = 0;
  double end_s = 0;
  std::string what;
  std::string words;
  bool use = true;
  static void fields(auto& self, auto&& field) {
    field("atS", self.at_s);
    field("endS", self.end_s);
    field("what", self.what);
    field("words", self.words);
    field("use", self.use);
  }
};

struct FoundView {
  double start_s = 0;
  double end_s = 0;
  std::optional<std::string> title;
  static void fields(auto& self, auto&& field) {
    field("startS", self.start_s);
    field("endS", self.end_s);
    field("title", self.title);
  }
};

struct PostView {
  std::vector<std::string> to;
  std::map<std::string, std::string> text;  // by platform, in byte order
  std::optional<std::string> when;
  std::map<std::string, std::string> posted;
  bool skip = false;
  std::optional<double> cover_s;
  static void fields(auto& self, auto&& field) {
    field("to", self.to);
    field("text", self.text);
    field("when", self.when);
    field("posted", self.posted);
    field("skip", self.skip);
    field("coverS", self.cover_s);
  }
};

struct ClipView {
  double start_s = 0;
  double end_s = 0;
  std::optional<double> hook_s;
  std::optional<std::string> kind;  // the file's `type`
  std::optional<std::string> title;
  std::vector<std::string> other_titles;
  std::optional<std::string> reason;
  std::optional<double> score;
  std::optional<ClipPartsView> parts;
  std::optional<std::vector<BrollIdeaView>> broll;
  std::string said;
  std::vector<Span> cut_words;
  std::vector<Span> pauses;
  std::optional<Json> music;  // as stored, whatever it holds
  std::optional<SavedClip> saved;
  bool kept = false;
  std::optional<FoundView> found;
  std::vector<WordTriple> words;
  std::optional<Poster> poster;
  std::optional<std::string> edited_at;
  std::optional<PostView> post;
  bool mine = false;
  bool is_new = false;
  static void fields(auto& self, auto&& field) {
    field("startS", self.start_s);
    field("endS", self.end_s);
    field("hookS", self.hook_s);
    field("kind", self.kind);
    field("title", self.title);
    field("otherTitles", self.other_titles);
    field("reason", self.reason);
    field("score", self.score);
    field("parts", self.parts);
    field("broll", self.broll);
    field("said", self.said);
    field("cutWords", self.cut_words);
    field("pauses", self.pauses);
    field("music", self.music);
    field("saved", self.saved);
    field("kept", self.kept);
    field("found", self.found);
    field("words", self.words);
    field("poster", self.poster);
    field("editedAt", self.edited_at);
    field("post", self.post);
    field("mine", self.mine);
    field("new", self.is_new);
  }
};

struct ClipsView {
  std::string file_hash;
  std::vector<std::string> sources;
  double duration_s = 0;
  std::string made_at;
  ChosenByView chosen_by;
  std::optional<double> teaser_ends_s;
  std::vector<Span> ad_reads;
  std::vector<double> joins;
  std::optional<Json> asked;  // the find request as the engine recorded it
  std::vector<ClipView> clips;
  static void fields(auto& self, auto&& field) {
    field("fileHash", self.file_hash);
    field("sources", self.sources);
    field("durationS", self.duration_s);
    field("madeAt", self.made_at);
    field("chosenBy", self.chosen_by);
    field("teaserEndsS", self.teaser_ends_s);
    field("adReads", self.ad_reads);
    field("joins", self.joins);
    field("asked", self.asked);
    field("clips", self.clips);
  }
};

// The work folder's clips folder, and the folder deletion sets clips files aside in.
std::filesystem::path clips_folder();
std::filesystem::path archived_clips_folder();

// <work>/clips/<hash>.json, the hash in the case given; none for a hash that is refused.
std::optional<std::filesystem::path> resolve_clip_list_path(std::string_view file_hash);
// The same, throwing CommandError(kUnknownVideo) for a refused hash.
std::filesystem::path clip_list_path(std::string_view file_hash);

// The reading message with the reader's description.
std::string clips_unreadable_text(const std::string& description);
// The typed record of the bytes, or the reading message.
struct ParsedClips {
  std::optional<ClipsFile> file;
  std::string error;
};
ParsedClips parse_clips_file(std::string_view bytes);
// The same, throwing CommandError with the reading message.
ClipsFile read_clips_file(std::string_view bytes);

// The whole file as one free JSON value, for a rewrite; throws CommandError with the opening
// message (a missing file is an opening failure) or the reading message: for text that is not
// JSON, and for a key repeated in an object (the free value keeps only the last, so writing it
// back would lose the others). What else does not fit a ClipsFile is refused by the write.
Json read_clip_list(const std::filesystem::path& path);

// The text a rewrite writes: two-space indentation, every object's keys in byte order, whole
// numbers kept whole, no line break at the end.
std::string clip_list_text(const Json& document);

// Writes the document through "<hash>.json.editing-<pid>" and returns the record it holds.
// A document that would not read back as a ClipsFile is not written: the reading message is
// thrown and the file stays as it was. A failed write throws the saving message.
ClipsFile write_clip_list(const std::filesystem::path& path, const Json& document);

// Replaces a file of the clips folders with the bytes through "<name>.json.editing-<pid>"
// (write_file_atomically); the system's description of a failure, the file then as it was.
std::optional<std::string> write_clip_list_bytes(const std::filesystem::path& path,
                                                 std::string_view bytes);

// The lock in this process of every read-change-write by the app of the one clips file at
// `clips_file`; taken before the file's advisory lock (which other processes take too), so that
// a file another process holds keeps waiting only the edits of that file.
class ClipListLock {
 public:
  explicit ClipListLock(const std::filesystem::path& clips_file);
  ClipListLock(ClipListLock&&) noexcept = default;
  ClipListLock& operator=(ClipListLock&&) = delete;

 private:
  std::shared_ptr<std::mutex> mutex_;
  std::unique_lock<std::mutex> held_;  // let go before the mutex is
};

// One locked cycle on a video's clips file: the path check, the file's lock in this process, its
// advisory lock, the read, `change` on the free document, the write; answers the clips view of
// what was written. `change` throws CommandError to give up without writing.
ClipsView edit_clip_list(std::string_view file_hash,
                         const std::function<void(Json& document)>& change);

// The first clip object of the document whose bounds lie within kClipTolerance of these, or
// null; the document's clips must be a list (else kClipListUnreadable is thrown).
Json* find_clip(Json& document, double start_s, double end_s);

// The clips view of the record.
ClipsView clips_view(const ClipsFile& file);

// x rounded to 2 decimals, halves away from zero.
double round2(double value);

}  // namespace tovu
