/*
 * Builds lists that span videos by reading whole folders of clips files. Both public functions
 * load their folder through read_clips_folder, which drops files it can't read or parse, so one
 * broken file doesn't fail the list. clip_projects reduces each file to counts and a poster and
 * sorts by date, while archived_clips first checks which saved files still exist, then trims each
 * file to those clips and grants access to them.
 */
#include "clips/clip_projects.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "clips/clips_file.hpp"
#include "command/grants.hpp"
#include "lib/files.hpp"
#include "lib/looked_at_within.hpp"
#include "settings/settings_file.hpp"

namespace tovu {

namespace {

namespace fs = std::filesystem;

// The clips files directly in the folder, in listing order; unreadable or broken ones are
// left out.
std::vector<ClipsFile> read_clips_folder(const fs::path& folder) {
  std::vector<ClipsFile> files;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return files;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& path = it->path();
    // This also passes over the temporary files of write_clip_list_bytes, whose names end in
    // ".editing-" and a process id.
    if (path.extension() != ".json") continue;
    auto text = read_file_text(path);
    if (!text) continue;
    ParsedClips parsed = parse_clips_file(*text);
    if (parsed.file) files.push_back(std::move(*parsed.file));
  }
  return files;
}

ClipProjectEntry project_entry(const ClipsFile& file) {
  ClipProjectEntry entry;
  entry.file_hash = file.file_hash;
  entry.sources = file.sources;
  if (std::isfinite(file.duration_s)) entry.duration_s = file.duration_s;
  entry.made_at = file.made_at;
  entry.picker = file.chosen_by.picker;
  entry.found = static_cast<int64_t>(file.clips.size());
  for (const auto& clip : file.clips) {
    if (clip.kept) ++entry.kept;
    if (clip.saved) ++entry.saved;
    if (clip.saved && clip.post && !clip.post->posted.empty()) ++entry.posted;
    if (!entry.poster && clip.poster) entry.poster = clip.poster;
  }
  return entry;
}

}  // namespace

std::vector<ClipProjectEntry> clip_projects() {
  std::vector<ClipsFile> files = read_clips_folder(clips_folder());
  std::vector<std::string> hidden = load_settings().hidden_recents;
  // made_at is compared as text, and files with equal values stay in listing order.
  std::stable_sort(files.begin(), files.end(),
                   [](const ClipsFile& a, const ClipsFile& b) { return a.made_at > b.made_at; });
  std::vector<ClipProjectEntry> list;
  for (const auto& file : files) {
    ClipProjectEntry entry = project_entry(file);
    entry.hidden = std::find(hidden.begin(), hidden.end(), file.file_hash) != hidden.end();
    list.push_back(std::move(entry));
  }
  return list;
}

std::vector<ClipsView> archived_clips(App& app) {
  std::vector<ClipsView> list;
  std::vector<ClipsFile> files = read_clips_folder(archived_clips_folder());
  // The saved files may lie on a drive that does not answer: one there counts as gone.
  std::vector<std::string> saved;
  for (const auto& file : files)
    for (const auto& clip : file.clips)
      if (clip.saved) saved.push_back(clip.saved->path);
  std::vector<std::optional<bool>> there = looked_at_within<bool, std::string>(
      std::move(saved), [](const std::string& path) {
        std::error_code ec;
        return fs::is_regular_file(path, ec);
      });
  size_t at = 0;
  for (auto& file : files) {
    std::erase_if(file.clips, [&](const ClipSuggestion& clip) {
      // `there` has one answer per saved clip, in file and clip order, so `at` may move only for
      // saved clips and runs on across files. With clips saved, unsaved, saved, the first takes
      // answer 0, the second takes none because `||` stops early, and the third takes answer 1. A
      // missing answer counts as false.
      return !clip.saved || !there[at++].value_or(false);
    });
    if (file.clips.empty()) continue;
    for (const auto& clip : file.clips) {
      if (app.grants) grant_file_access(*app.grants, clip.saved->path);
    }
    list.push_back(clips_view(file));
  }
  return list;
}

}  // namespace tovu
