#pragma once
// What the project listings (the library, a reel's members) say about one source video: the
// name shown for its path, whether the file is still there, and its preview strip.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/looked_at_within.hpp"
#include "media/media_view.hpp"

namespace tovu::library {

// The last component of the path (lossy UTF-8), or the whole text when it has none.
std::string name_of_source(const std::string& source_file);
// The path names an existing regular file (after symbolic links).
bool source_present(const std::string& source_file);
// source_present of each, looked at on threads of their own: a video on a drive that does not
// answer within a moment counts as not there, and holds up no listing (its look ends once the
// drive answers).
std::vector<bool> sources_present(std::vector<std::string> sources);
// The video's preview strip in `media` (the work folder's media folder): both unset unless its
// finished manifest names a strip whose picture exists.
struct PreviewStrip {
  std::optional<StripGeometry> strip;
  std::optional<std::string> strip_path;
};
PreviewStrip preview_strip(const std::filesystem::path& media, const std::string& file_hash);

}  // namespace tovu::library
