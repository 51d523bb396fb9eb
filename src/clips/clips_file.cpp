/*
 * Finds, reads, checks and rewrites the JSON clips file of a video, and turns it into the view
 * that commands answer with. There are two readings: parse_clips_file gives typed records for
 * display, while read_clip_list gives the free document that edits work on, so keys the typed
 * records don't know survive a rewrite. edit_clip_list joins the steps: it takes a lock within the
 * process and one on disk, reads, applies the caller's change, checks that the result still reads
 * as a clips file, writes it and answers with the view. Files that don't read back are refused
 * before anything is written.
 */
#include "clips/clips_file.hpp"

#include <unistd.h>

#include <cmath>

#include "command/command.hpp"
#include "lib/digest.hpp"
#include "folders/work_dir.hpp"
#include "lib/files.hpp"

namespace tovu {

namespace {

// The lock of each clips file, by its path, kept while anyone holds or waits for it.
std::shared_ptr<std::mutex> clips_file_mutex(const std::string& key) {
  // The registry holds weak pointers, so a mutex lives only as long as some caller keeps the
  // shared pointer returned here. registry_mutex guards the map alone and is released on return,
  // so waiting for one clips file doesn't hold up the others.
  static std::mutex registry_mutex;
  static std::map<std::string, std::weak_ptr<std::mutex>> registry;
  std::lock_guard<std::mutex> guard(registry_mutex);
  // Pruning starts above 64 entries and drops only expired ones, so the map can stay larger while
  // many locks are in use. It must come before `slot` is taken, or it could erase the entry that
  // `slot` refers to.
  for (auto it = registry.begin(); registry.size() > 64 && it != registry.end();)
    it = it->second.expired() ? registry.erase(it) : std::next(it);
  std::weak_ptr<std::mutex>& slot = registry[key];
  std::shared_ptr<std::mutex> mutex = slot.lock();
  if (!mutex) slot = mutex = std::make_shared<std::mutex>();
  return mutex;
}

std::string saving_text(const std::string& description) {
  return "Tovu couldn't save that change. (" + description + ")";
}

// The document with every object's keys in byte order.
nlohmann::json sorted(const Json& value) {
  // nlohmann::json keeps object keys in a sorted map, so copying into it does the ordering. Each
  // number kind is copied as itself, which keeps large integers exact instead of passing them
  // through a double.
  switch (value.type()) {
    case Json::value_t::object: {
      nlohmann::json out = nlohmann::json::object();
      for (const auto& [key, member] : value.items()) out[key] = sorted(member);
      return out;
    }
    case Json::value_t::array: {
      nlohmann::json out = nlohmann::json::array();
      for (const auto& element : value) out.push_back(sorted(element));
      return out;
    }
    case Json::value_t::string:
      return value.get<std::string>();
    case Json::value_t::boolean:
      return value.get<bool>();
    case Json::value_t::number_integer:
      return value.get<int64_t>();
    case Json::value_t::number_unsigned:
      return value.get<uint64_t>();
    case Json::value_t::number_float:
      return value.get<double>();
    default:
      return nullptr;
  }
}

// Stored plans may name the cover time coverS; the typed reading knows it as cover_s.
void read_cover_alias(Json& document) {
  if (!document.is_object()) return;
  auto clips = document.find("clips");
  if (clips == document.end() || !clips->is_array()) return;
  for (auto& clip : *clips) {
    if (!clip.is_object()) continue;
    auto post = clip.find("post");
    if (post == clip.end() || !post->is_object()) continue;
    auto alias = post->find("coverS");
    // A `cover_s` that is already there wins, even when it is null. Only the parsed copy changes;
    // the bytes on disk keep `coverS`.
    if (alias != post->end() && !post->contains("cover_s")) (*post)["cover_s"] = *alias;
  }
}

ClipView clip_view(const ClipSuggestion& c) {
  ClipView view;
  view.start_s = c.start_s;
  view.end_s = c.end_s;
  view.hook_s = c.hook_s;
  view.kind = c.type;
  view.title = c.title;
  view.other_titles = c.other_titles;
  view.reason = c.reason;
  view.score = c.score;
  // The braces fill the view by position, here and for the ideas, `found` and `post` below, so the
  // order must follow the view types' fields.
  if (c.parts) view.parts = {c.parts->hook, c.parts->flow, c.parts->payoff, c.parts->stands_alone};
  if (c.broll) {
    // Emplacing first keeps an empty list of ideas distinct from no list at all.
    view.broll.emplace();
    for (const auto& b : *c.broll) view.broll->push_back({b.at_s, b.end_s, b.what, b.words, b.use});
  }
  view.said = c.said;
  view.cut_words = c.cut_words;
  view.pauses = c.pauses;
  view.music = c.music;
  view.saved = c.saved;
  view.kept = c.kept;
  if (c.found) view.found = {c.found->start_s, c.found->end_s, c.found->title};
  view.words = c.words;
  view.poster = c.poster;
  view.edited_at = c.edited_at;
  if (c.post) {
    const Post& p = *c.post;
    view.post = PostView{p.to, p.text, p.when, p.posted, p.skip, p.cover_s};
  }
  view.mine = c.mine;
  view.is_new = c.is_new;
  return view;
}

}  // namespace

std::filesystem::path clips_folder() {
  return resolve_work_dir() / "clips";
}

std::filesystem::path archived_clips_folder() {
  return clips_folder() / "deleted";
}

std::optional<std::filesystem::path> resolve_clip_list_path(std::string_view file_hash) {
  std::string hash(file_hash);
  // Text that isn't a file hash gives no path, so no file name is built from it.
  if (!is_file_hash(hash)) return std::nullopt;
  return clips_folder() / (hash + ".json");
}

std::filesystem::path clip_list_path(std::string_view file_hash) {
  auto path = resolve_clip_list_path(file_hash);
  if (!path) throw CommandError(kUnknownVideo);
  return *path;
}

std::string clips_unreadable_text(const std::string& description) {
  return "Tovu couldn't read the clips it suggested last time. Find clips again to replace them. "
         "(" +
         description + ")";
}

// Failures come back as text instead of being thrown, which lets a folder listing skip a broken
// file; read_clips_file is the throwing form.
ParsedClips parse_clips_file(std::string_view bytes) {
  ParsedJson parsed = parse_json(bytes);
  if (!parsed.ok) return {std::nullopt, clips_unreadable_text(parsed.error)};
  read_cover_alias(parsed.root);
  try {
    return {JsonReader(parsed.repeated).record<ClipsFile>(parsed.root), ""};
  } catch (const RecordError& e) {
    return {std::nullopt, clips_unreadable_text(e.what())};
  }
}

ClipsFile read_clips_file(std::string_view bytes) {
  ParsedClips parsed = parse_clips_file(bytes);
  if (!parsed.file) throw CommandError(parsed.error);
  return std::move(*parsed.file);
}

Json read_clip_list(const std::filesystem::path& path) {
  std::error_code error;
  auto text = read_file_text(path, error);
  if (!text) throw CommandError("Tovu couldn't open its list of clips. (" + error.message() + ")");
  ParsedJson parsed = parse_json(*text);
  if (!parsed.ok) throw CommandError(clips_unreadable_text(parsed.error));
  // The free document keeps only the last of a repeated key: written back, the others would
  // be lost. Anything else that does not fit is refused when the edited list is written.
  if (!parsed.repeated.empty()) {
    const auto& [at, key] = *parsed.repeated.begin();
    throw CommandError(clips_unreadable_text(json_fields::repeated_key_text(at, key)));
  }
  return std::move(parsed.root);
}

std::string clip_list_text(const Json& document) {
  // Bytes that aren't valid UTF-8 are written as the replacement character; the default handler
  // would throw instead.
  return sorted(document).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

ClipsFile write_clip_list(const std::filesystem::path& path, const Json& document) {
  std::string text = clip_list_text(document);
  // A result that would not read back as a clips file is refused before the file is touched.
  ClipsFile file = read_clips_file(text);
  if (auto failure = write_clip_list_bytes(path, text)) throw CommandError(saving_text(*failure));
  // This record was read from the very text just written, so the view built from it matches the
  // file.
  return file;
}

std::optional<std::string> write_clip_list_bytes(const std::filesystem::path& path,
                                                 std::string_view bytes) {
  AtomicWrite how;
  how.temp = path;
  // For "abc.json" in process 4321 this gives "abc.json.editing-4321" in the same folder. The
  // process id keeps two processes from sharing a temporary file.
  how.temp.replace_extension("json.editing-" + std::to_string(::getpid()));
  return write_file_atomically(path, bytes, how);
}

// The path is normalised so that different spellings of it share one mutex; this works on the text
// alone and doesn't follow links. `mutex_` has to be initialised before `held_`, which locks it.
ClipListLock::ClipListLock(const std::filesystem::path& clips_file)
    : mutex_(clips_file_mutex(clips_file.lexically_normal().string())), held_(*mutex_) {}

ClipsView edit_clip_list(std::string_view file_hash, const std::function<void(Json&)>& change) {
  std::filesystem::path path = clip_list_path(file_hash);
  // Both locks are held until the write is done, so edits made through here can't overwrite one
  // another's changes. `change` must not edit the same clips file through this function, because
  // the mutex isn't recursive.
  ClipListLock guard(path);
  std::string lock_error;
  auto file_lock = FileLock::acquire(lock_path_for(path), lock_error);
  std::error_code ec;
  // Without the disk lock an existing file is not edited. When the file doesn't exist,
  // read_clip_list below gives the more fitting message.
  if (!file_lock && std::filesystem::exists(path, ec)) throw CommandError(saving_text(lock_error));
  Json document = read_clip_list(path);
  change(document);
  return clips_view(write_clip_list(path, document));
}

// Both bounds must lie within kClipTolerance, since stored times are rounded and may differ
// slightly from the caller's. The first match wins, and elements without numeric bounds are
// skipped. The pointer leads into `document` and holds only until the clips array is changed.
Json* find_clip(Json& document, double start_s, double end_s) {
  if (!document.is_object()) return nullptr;
  auto clips = document.find("clips");
  if (clips == document.end() || !clips->is_array()) return nullptr;
  for (auto& clip : *clips) {
    if (!clip.is_object()) continue;
    auto start = clip.find("start_s");
    auto end = clip.find("end_s");
    if (start == clip.end() || end == clip.end() || !start->is_number() || !end->is_number()) {
      continue;
    }
    if (std::abs(start->get<double>() - start_s) < kClipTolerance &&
        std::abs(end->get<double>() - end_s) < kClipTolerance) {
      return &clip;
    }
  }
  return nullptr;
}

ClipsView clips_view(const ClipsFile& file) {
  const ChosenBy& chosen = file.chosen_by;
  ClipsView view;
  view.file_hash = file.file_hash;
  view.sources = file.sources;
  view.duration_s = file.duration_s;
  view.made_at = file.made_at;
  view.chosen_by = {chosen.picker, chosen.model, chosen.cost_usd, chosen.detail, chosen.from};
  view.teaser_ends_s = file.teaser_ends_s;
  view.ad_reads = file.ad_reads;
  view.joins = file.joins;
  view.asked = file.asked;
  for (const auto& clip : file.clips) view.clips.push_back(clip_view(clip));
  return view;
}

// Rounds to hundredths, so 3.14159 becomes 314 after scaling and then 3.14.
double round2(double value) {
  return std::round(value * 100) / 100;
}

}  // namespace tovu
