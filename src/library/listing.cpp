/*
 * Answers what a listing shows about one source video, from its path and the disk. The name comes
 * from the path's text alone, presence from a stat of the file, and the strip from the media
 * manifest. Presence can be asked for many paths at once, with the answers matched to the paths by
 * index.
 */
#include "library/listing.hpp"

#include <sys/stat.h>


#include "lib/text.hpp"
#include "media/media_view.hpp"

namespace tovu::library {

namespace fs = std::filesystem;

std::string name_of_source(const std::string& source_file) {
  // "/videos/trip/" names "trip"; "/", ".." and "a/.." name no component of their own.
  size_t end = source_file.find_last_not_of('/');
  if (end == std::string::npos) return source_file;
  size_t start = source_file.rfind('/', end);
  // For "/videos/trip/" end is 11 and the slash found is at 7, so start is 8 and four characters
  // are taken. A path without a slash starts at 0.
  start = start == std::string::npos ? 0 : start + 1;
  std::string last = source_file.substr(start, end + 1 - start);
  if (last == "..") return source_file;
  return utf8_lossy(last);
}

bool source_present(const std::string& source_file) {
  // One stat, as a library of thousands asks it of every project.
  struct stat st {};
  return !source_file.empty() && ::stat(source_file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<bool> sources_present(std::vector<std::string> sources) {
  std::vector<std::optional<bool>> looked =
      looked_at_within<bool, std::string>(std::move(sources), source_present);
  std::vector<bool> present(looked.size());
  for (size_t i = 0; i < looked.size(); ++i) present[i] = looked[i].value_or(false);
  return present;
}

PreviewStrip preview_strip(const fs::path& media, const std::string& file_hash) {
  auto strip = read_media_manifest(media, file_hash);
  if (!strip) return {};
  return {std::move(strip->geometry), utf8_lossy(strip->picture.native())};
}

}  // namespace tovu::library
