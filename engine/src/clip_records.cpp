// The clips file and a clip's record in it: the file read, written and locked, a clip found
// by its bounds, and the files a clip's record says a save wrote.
#include <cmath>

#include "clip_steps.hpp"
#include "lib/written_file.hpp"
#include "output.hpp"

namespace tovu::standin {

namespace {

using SortedJson = nlohmann::json;  // keys in byte order, as the clips file keeps them

fs::path clips_path(const std::string& hash) {
  return work_dir() / "clips" / (hash + ".json");
}

}  // namespace

std::optional<Json> read_clips(const std::string& hash) {
  auto text = read_file_text(clips_path(hash));
  if (!text) return std::nullopt;
  Json doc = Json::parse(*text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  if (!doc.contains("clips") || !doc["clips"].is_array()) doc["clips"] = Json::array();
  return doc;
}

void write_clips(const std::string& hash, const Json& doc) {
  fs::path path = clips_path(hash);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  SortedJson sorted = SortedJson::parse(doc.dump(-1, ' ', false, Json::error_handler_t::replace));
  write_file_atomic(path, sorted.dump(2, ' ', false, SortedJson::error_handler_t::replace));
}

// The clips file's advisory lock, which the app takes for its own edits: held from the read
// of the file to its rewrite, so neither side's change is lost.
FileLock lock_clips(const std::string& hash) {
  fs::path path = clips_path(hash);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::string error;
  auto lock = FileLock::acquire(lock_path_for(path), error);
  if (!lock) throw JobError{1, "Tovu couldn't lock its list of clips (" + error + ")."};
  return std::move(*lock);
}

// The clip of a document at these bounds (within 5 ms), as the app finds one.
Json* find_clip(Json& doc, double start_s, double end_s) {
  if (!doc.contains("clips") || !doc["clips"].is_array()) return nullptr;
  for (auto& clip : doc["clips"]) {
    if (!clip.is_object() || !clip.contains("start_s") || !clip.contains("end_s")) continue;
    if (!clip["start_s"].is_number() || !clip["end_s"].is_number()) continue;
    if (std::abs(clip["start_s"].get<double>() - start_s) < 0.005 &&
        std::abs(clip["end_s"].get<double>() - end_s) < 0.005) {
      return &clip;
    }
  }
  return nullptr;
}

double number_of(const Json& object, const char* key, double fallback) {
  return object.is_object() && object.contains(key) && object[key].is_number()
             ? object[key].get<double>()
             : fallback;
}

// Whether another clip of the list records `path` as its video, captions or editor file.
bool recorded_by_another_clip(const Json& list, const Json* clip, const std::string& path) {
  return any_saved_file(list,
                        [&](const Json& other, const Json&, const char*, const std::string& named) {
                          return &other != clip && named == path;
                        });
}

std::optional<RecordedFile> recorded_file(const Json& saved, const char* key) {
  if (!saved.is_object() || !saved.contains(key) || !saved[key].is_string()) return std::nullopt;
  Json written;
  if (saved.contains("written") && saved["written"].is_object())
    written = saved["written"].value(key, Json());
  return RecordedFile{saved[key].get<std::string>(), std::move(written)};
}

}  // namespace tovu::standin
