#include "clips/clips_file.hpp"

#include <unistd.h>

#include <cmath>

#include "command/command.hpp"
#include "lib/digest.hpp"
#include "folders/work_dir.hpp"
#include "lib/files.hpp"

namespace tovu {

namespace {

std::mutex& clips_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::string saving_text(const std::string& description) {
  return "Tovu couldn't save that change. (" + description + ")";
}

// The document with every object's keys in byte order.
nlohmann::json sorted(const Json& value) {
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
    if (alias != post->end() && !post->contains("cover_s")) (*post)["cover_s"] = *alias;
  }
}

Json or_null(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}
Json or_null(const std::optional<double>& number) {
  return number ? Json(*number) : Json(nullptr);
}
Json number(double value) {
  return std::isfinite(value) ? Json(value) : Json(nullptr);
}

Json spans(const std::vector<Span>& list) {
  Json out = Json::array();
  for (const auto& s : list) out.push_back({s.start, s.end});
  return out;
}

Json post_view(const Post& post) {
  return {{"to", post.to},
          {"text", write_json(post.text)},
          {"when", or_null(post.when)},
          {"posted", write_json(post.posted)},
          {"skip", post.skip},
          {"coverS", or_null(post.cover_s)}};
}

Json clip_view(const ClipSuggestion& c) {
  Json view = Json::object();
  view["startS"] = c.start_s;
  view["endS"] = c.end_s;
  view["hookS"] = or_null(c.hook_s);
  view["kind"] = or_null(c.type);
  view["title"] = or_null(c.title);
  view["otherTitles"] = c.other_titles;
  view["reason"] = or_null(c.reason);
  view["score"] = or_null(c.score);
  view["parts"] = c.parts ? Json{{"hook", c.parts->hook},
                                 {"flow", c.parts->flow},
                                 {"payoff", c.parts->payoff},
                                 {"standsAlone", c.parts->stands_alone}}
                          : Json(nullptr);
  if (c.broll) {
    Json list = Json::array();
    for (const auto& b : *c.broll) {
      list.push_back({{"atS", b.at_s},
                      {"endS", b.end_s},
                      {"what", b.what},
                      {"words", b.words},
                      {"use", b.use}});
    }
    view["broll"] = std::move(list);
  } else {
    view["broll"] = nullptr;
  }
  view["said"] = c.said;
  view["cutWords"] = spans(c.cut_words);
  view["pauses"] = spans(c.pauses);
  view["music"] = c.music ? *c.music : Json(nullptr);
  view["saved"] = c.saved ? Json{{"path", c.saved->path},
                                 {"captions", or_null(c.saved->captions)},
                                 {"at", c.saved->at},
                                 {"notes", c.saved->notes}}
                          : Json(nullptr);
  view["kept"] = c.kept;
  view["found"] = c.found ? Json{{"startS", c.found->start_s},
                                 {"endS", c.found->end_s},
                                 {"title", or_null(c.found->title)}}
                          : Json(nullptr);
  Json words = Json::array();
  for (const auto& w : c.words) words.push_back({w.start, w.end, w.text});
  view["words"] = std::move(words);
  view["poster"] =
      c.poster ? Json{{"path", c.poster->path}, {"cx", c.poster->cx}, {"looked", c.poster->looked}}
               : Json(nullptr);
  view["editedAt"] = or_null(c.edited_at);
  view["post"] = c.post ? post_view(*c.post) : Json(nullptr);
  view["mine"] = c.mine;
  view["new"] = c.is_new;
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
  return sorted(document).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

ClipsFile write_clip_list(const std::filesystem::path& path, const Json& document) {
  std::string text = clip_list_text(document);
  // A result that would not read back as a clips file is refused before the file is touched.
  ClipsFile file = read_clips_file(text);
  if (auto failure = write_clip_list_bytes(path, text)) throw CommandError(saving_text(*failure));
  return file;
}

std::optional<std::string> write_clip_list_bytes(const std::filesystem::path& path,
                                                 std::string_view bytes) {
  AtomicWrite how;
  how.temp = path;
  how.temp.replace_extension("json.editing-" + std::to_string(::getpid()));
  return write_file_atomically(path, bytes, how);
}

std::unique_lock<std::mutex> clip_list_lock() {
  return std::unique_lock<std::mutex>(clips_mutex());
}

Json edit_clip_list(std::string_view file_hash, const std::function<void(Json&)>& change) {
  std::filesystem::path path = clip_list_path(file_hash);
  auto guard = clip_list_lock();
  std::string lock_error;
  auto file_lock = FileLock::acquire(lock_path_for(path), lock_error);
  std::error_code ec;
  if (!file_lock && std::filesystem::exists(path, ec)) throw CommandError(saving_text(lock_error));
  Json document = read_clip_list(path);
  change(document);
  return clips_view(write_clip_list(path, document));
}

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

Json clips_view(const ClipsFile& file) {
  Json chosen = Json::object();
  chosen["picker"] = file.chosen_by.picker;
  chosen["model"] = or_null(file.chosen_by.model);
  chosen["costUsd"] = number(file.chosen_by.cost_usd);
  chosen["detail"] = or_null(file.chosen_by.detail);
  if (file.chosen_by.from) chosen["from"] = *file.chosen_by.from;
  Json clips = Json::array();
  for (const auto& clip : file.clips) clips.push_back(clip_view(clip));
  Json view = Json::object();
  view["fileHash"] = file.file_hash;
  view["sources"] = file.sources;
  view["durationS"] = number(file.duration_s);
  view["madeAt"] = file.made_at;
  view["chosenBy"] = std::move(chosen);
  view["teaserEndsS"] = or_null(file.teaser_ends_s);
  view["adReads"] = spans(file.ad_reads);
  view["joins"] = file.joins;
  view["asked"] = file.asked ? *file.asked : Json(nullptr);
  view["clips"] = std::move(clips);
  return view;
}

double round2(double value) {
  return std::round(value * 100) / 100;
}

}  // namespace tovu
