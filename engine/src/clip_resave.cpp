// What a re-save takes again and replaces: the clip's earlier name while its files are still
// the ones Tovu wrote, the record of the new files, and the earlier files removed once the new
// ones are recorded.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "clip_steps.hpp"
#include "knobs.hpp"
#include "lib/opened_folder.hpp"
#include "lib/written_file.hpp"
#include "output.hpp"
#include "proc.hpp"

namespace tovu::standin {

namespace {

// Whether `path` lies in the held folder itself, however its folder is spelt.
bool lies_in(const HeldFolder& folder, const fs::path& path) {
  struct stat held {}, there {};
  return ::fstat(folder.fd.get(), &held) == 0 && ::stat(path.parent_path().c_str(), &there) == 0 &&
         held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}

// Whether the recorded file lies in the held folder and is still the file Tovu wrote there.
bool still_there(const HeldFolder& folder, const std::optional<RecordedFile>& file) {
  if (!file || file->path.filename().empty() || !lies_in(folder, file->path)) return false;
  auto st = entry_status(folder.fd.get(), file->path.filename().string());
  return st && S_ISREG(st->st_mode) && still_written(file->written, *st, folder.fd.get());
}

}  // namespace

EarlierName earlier_name(ClipSaving& job, const Json& clip) {
  std::optional<Json> now;
  {
    FileLock lock = lock_clips(job.footage.hash);
    now = read_clips(job.footage.hash);
  }
  const Json* mine =
      now ? find_clip(*now, number_of(clip, "start_s", 0), number_of(clip, "end_s", 0)) : nullptr;
  if (!mine || !mine->contains("saved")) return {};
  const Json& saved = (*mine)["saved"];
  const auto video = recorded_file(saved, "path");
  if (!video || video->path.extension() != ".mp4" || !video->path.has_stem()) return {};
  const HeldFolder& clips = job.clips_dir();
  if (!still_there(clips, video) || recorded_by_another_clip(*now, mine, video->path.string()))
    return {};
  EarlierName earlier{video->path.stem().string()};
  struct Side {
    const char* key;
    const char* extension;
    bool wanted;
    bool* own;
  };
  for (const Side& side : {Side{"captions", ".srt", job.captions != "none", &earlier.captions_own},
                           Side{"editor", ".xml", job.args.has("editor-files"), &earlier.editor_own}}) {
    fs::path there = video->path;
    there.replace_extension(side.extension);
    if (recorded_by_another_clip(*now, mine, there.string())) return {};
    const auto recorded = recorded_file(saved, side.key);
    *side.own = recorded && recorded->path == there && still_there(clips, recorded);
    if (side.wanted && !*side.own && entry_status(clips.fd.get(), there.filename().string()))
      return {};
  }
  return earlier;
}

namespace {

// Removes the clip's files of these names from the Clips folder (files only).
void remove_files(const HeldFolder& clips, const std::vector<std::string>& names,
                  const std::string& which) {
  for (const std::string& name : names) {
    auto status = entry_status(clips.fd.get(), name);
    if (!status || !S_ISREG(status->st_mode)) continue;
    if (::unlinkat(clips.fd.get(), name.c_str(), 0) != 0)
      log_line("save: could not remove the clip's " + which + name + ": " +
               std::error_code(errno, std::system_category()).message());
  }
}

std::vector<std::string> names_of(const std::vector<MadeClipFile>& made) {
  std::vector<std::string> names;
  for (const auto& file : made) names.push_back(file.target.filename().string());
  return names;
}

// A re-save replaces what the clip was saved as before, once the new file is whole and
// recorded: its video, captions and editor file go, when the record says Tovu wrote them, each
// is still that file, in the folder the new one was written to, and no other clip records it.
// Left beside the new one, no record would name them, and deleting the project would leave them
// behind. Any other file under those names stays.
void remove_superseded(const HeldFolder& clips, const Json& list, const Json* clip,
                       const Json& before, const std::vector<std::string>& written) {
  std::vector<std::string> gone;
  for (const char* key : kSavedFileKeys) {
    const auto file = recorded_file(before, key);
    if (!file) continue;
    const std::string name = file->path.filename().string();
    if (std::find(written.begin(), written.end(), name) == written.end() &&
        !recorded_by_another_clip(list, clip, file->path.string()) && still_there(clips, file))
      gone.push_back(name);
  }
  remove_files(clips, gone, "earlier ");
}

// Removes what this save made, each while its name still leads to the file made.
void remove_made(const HeldFolder& clips, const std::vector<MadeClipFile>& made) {
  std::vector<std::string> names;
  for (const auto& file : made) {
    auto there = entry_status(clips.fd.get(), file.target.filename().string());
    if (there && file.status && identity_of(*there) == identity_of(*file.status))
      names.push_back(file.target.filename().string());
  }
  remove_files(clips, names, "unrecorded ");
}

}  // namespace

// Notes the saved files on the clip, with which files they are: re-read the file under its
// lock, since the app edits it meanwhile. What the clip was saved as before goes once the new
// record is written; what was made for a clip no longer there goes unless a clip records it.
void record_saved_clip(const Footage& footage, const HeldFolder& clips, double start, double end,
                       const std::vector<MadeClipFile>& made) {
  std::optional<Json> now;
  const Json* saved_clip = nullptr;
  Json before;
  bool unrecorded = false;
  const fs::path& target = made.front().target;
  {
    FileLock lock = lock_clips(footage.hash);
    now = read_clips(footage.hash);
    Json* clip = now ? find_clip(*now, start, end) : nullptr;
    if (clip) {
      before = clip->value("saved", Json());
      Json saved = {{"path", target.string()},
                    {"captions", nullptr},
                    {"at", now_text()},
                    {"notes", Json::array()}};
      Json written = Json::object();
      for (const auto& file : made) {
        saved[file.key] = file.target.string();
        if (file.status) written[file.key] = written_json(*file.status);
      }
      saved["written"] = std::move(written);
      (*clip)["saved"] = std::move(saved);
      // A stop that lands now finds the files recorded, or the new ones gone.
      StopsHeld held;
      write_clips(footage.hash, *now);
      for (const auto& file : made) unregister_temp(file.unrecorded);
      saved_clip = clip;
    } else {
      // The clip moved or went meanwhile: what this job made under a name no clip records
      // would be named by no record.
      unrecorded = !now || !recorded_by_another_clip(*now, nullptr, target.string());
    }
  }
  // The files lie on the project's drive, which can be slow to answer: the app may edit the
  // clips file again before they are gone.
  if (!saved_clip) {
    if (unrecorded) remove_made(clips, made);
    for (const auto& file : made) unregister_temp(file.unrecorded);
    return;
  }
  remove_superseded(clips, *now, saved_clip, before, names_of(made));
}

}  // namespace tovu::standin
