#pragma once
// What the project listings (the library, a reel's members) say about one source video: the
// name shown for its path, whether the file is still there, and its preview strip.
#include <filesystem>
#include <optional>
#include <string>

#include "lib/json.hpp"
#include "media/media_view.hpp"

namespace tovu::library {

// The last component of the path (lossy UTF-8), or the whole text when it has none.
std::string name_of_source(const std::string& source_file);
// The path names an existing regular file (after symbolic links).
bool source_present(const std::string& source_file);
// The "strip" and "strip_path" of the video's folder in `media` (the work folder's media
// folder): both null unless its finished manifest names a strip whose picture exists.
struct Strip {
  Json strip;
  Json strip_path;
};
Strip strip_of(const std::filesystem::path& media, const std::string& file_hash);
// The same as the fields of a typed answer.
struct PreviewStrip {
  std::optional<StripGeometry> strip;
  std::optional<std::string> strip_path;
};
PreviewStrip preview_strip(const std::filesystem::path& media, const std::string& file_hash);
// Writes them into the object, from the work folder's media folder.
void write_strip(Json& object, const std::string& file_hash);
// The number, or null when it is not finite.
Json finite_or_null(double value);

}  // namespace tovu::library
