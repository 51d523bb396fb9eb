/*
 * Gives one video's mark, or every mark as JSON text, from a map the caller already holds or one
 * loaded for the call.
 */
#include "library/forgotten.hpp"

#include "lib/json.hpp"
#include "settings/settings_file.hpp"

namespace tovu::library {

int64_t forgotten_runs_mark(const std::map<std::string, Forgotten>& forgotten,
                            const std::string& file_hash) {
  auto it = forgotten.find(file_hash);
  return it == forgotten.end() ? 0 : it->second.runs_through;
}

// Calls made apart may see different marks; pass one loaded map when answers must agree.
int64_t forgotten_runs_mark(const std::string& file_hash) {
  return forgotten_runs_mark(load_forgotten_map(), file_hash);
}

std::string build_forgotten_runs_json(const std::map<std::string, Forgotten>& forgotten) {
  Json marks = Json::object();
  // A record whose mark is 0 is still written, as 0.
  for (const auto& [hash, record] : forgotten) marks[hash] = record.runs_through;
  return to_compact(marks);
}

std::string build_forgotten_runs_json() {
  return build_forgotten_runs_json(load_forgotten_map());
}

}  // namespace tovu::library
