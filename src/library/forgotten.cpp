#include "library/forgotten.hpp"

#include "lib/json.hpp"
#include "settings/settings_file.hpp"

namespace tovu::library {

int64_t forgotten_runs_mark(const std::string& file_hash) {
  auto forgotten = load_forgotten_map();
  auto found = forgotten.find(file_hash);
  return found == forgotten.end() ? 0 : found->second.runs_through;
}

std::string build_forgotten_runs_json() {
  Json marks = Json::object();
  for (const auto& [file_hash, record] : load_forgotten_map())
    marks[file_hash] = record.runs_through;
  return to_compact(marks);
}

}  // namespace tovu::library
