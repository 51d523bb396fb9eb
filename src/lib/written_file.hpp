#pragma once
// Which file Tovu wrote, as a record keeps it beside the file's path, and whether a file found
// under that path now is still that file: only such a file is Tovu's to replace or remove.
#include <sys/stat.h>

#include <string>

#include "lib/json.hpp"

namespace tovu {

// The keys of a saved clip's record (a clip's "saved" in a clips file) that name a file Tovu
// wrote for it: the video, its captions and its editor file. Beside them, "written" keeps which
// file each was (written_json).
inline constexpr const char* kSavedFileKeys[] = {"path", "captions", "editor"};

// Runs each(clip, saved, key, path) on every file the saved clips of a clips document name, in
// the list's order and kSavedFileKeys' order; `each` answers true to stop there. Answers whether
// it stopped. A document or clip of another shape names nothing.
template <class Document, class Each>
bool any_saved_file(const Document& document, Each&& each) {
  if (!document.is_object() || !document.contains("clips") || !document["clips"].is_array())
    return false;
  for (const auto& clip : document["clips"]) {
    if (!clip.is_object() || !clip.contains("saved") || !clip["saved"].is_object()) continue;
    const auto& saved = clip["saved"];
    for (const char* key : kSavedFileKeys)
      if (saved.contains(key) && saved[key].is_string() &&
          each(clip, saved, key, saved[key].template get<std::string>()))
        return true;
  }
  return false;
}

// The record of the file `status` describes: its device and inode, and its size and time of
// last change ("device", "inode", "size", "mtime_ns").
Json written_json(const struct stat& status);

// Whether `status`, in the folder `folder` holds, is still the file the record says Tovu wrote:
// unchanged since (the size and time of last change recorded), and the very file (device and
// inode), or, where those numbers do not last, a file of that size and time: the drive came back
// as another device, or it numbers its files afresh at each mount (FAT, exFAT). A record without
// them (an older Tovu's) shows no file as Tovu's.
bool still_written(const Json& written, const struct stat& status, int folder);

}  // namespace tovu
