#include "library/listing.hpp"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "lib/text.hpp"
#include "media/media_view.hpp"

namespace tovu::library {

namespace fs = std::filesystem;

std::string name_of_source(const std::string& source_file) {
  // "/videos/trip/" names "trip"; "/", ".." and "a/.." name no component of their own.
  size_t end = source_file.find_last_not_of('/');
  if (end == std::string::npos) return source_file;
  size_t start = source_file.rfind('/', end);
  start = start == std::string::npos ? 0 : start + 1;
  std::string last = source_file.substr(start, end + 1 - start);
  if (last == "..") return source_file;
  return utf8_lossy(last);
}

bool source_present(const std::string& source_file) {
  if (source_file.empty()) return false;
  std::error_code error;
  return fs::is_regular_file(fs::path(source_file), error);
}

void write_strip(Json& object, const std::string& file_hash) {
  auto strip = read_media_manifest(file_hash);
  serialize_strip_geometry(object, strip ? std::optional(strip->geometry) : std::nullopt);
  object["strip_path"] = strip ? Json(utf8_lossy(strip->picture.native())) : Json(nullptr);
}

Json finite_or_null(double value) {
  return std::isfinite(value) ? Json(value) : Json(nullptr);
}

}  // namespace tovu::library
