// Saving clips: which clips a job saves, the name a clip takes in the project's Clips folder,
// and each clip rendered (or copied from the one made ahead) with its captions and editor file,
// or made ahead into the cache.
#include <cerrno>
#include <cmath>
#include <memory>
#include <system_error>

#include "clip_steps.hpp"
#include "lib/opened_folder.hpp"
#include "output.hpp"
#include "proc.hpp"

namespace tovu::standin {

namespace {

std::string mm_ss(double seconds) {
  auto s = static_cast<long long>(std::floor(std::max(0.0, seconds)));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld-%02lld", s / 60, s % 60);
  return buf;
}

}  // namespace

// The positions in the list of the clips to save: those --only names by rank, else the kept.
std::vector<size_t> clips_to_save(const Json& list, const std::vector<long long>& only) {
  std::vector<size_t> positions;
  if (!only.empty()) {
    for (long long rank : only) {
      if (rank < 1 || static_cast<size_t>(rank) > list.size()) {
        throw JobError{kExitMissing, "That clip isn't in the list any more. Find clips again."};
      }
      positions.push_back(static_cast<size_t>(rank - 1));
    }
  } else {
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].is_object() && list[i].value("kept", false)) positions.push_back(i);
    }
  }
  return positions;
}

namespace {

// "<project> mm-ss", numbered when that name, its captions or its editor file is taken on disk,
// claimed at once by the clip's file; the clip's own earlier name (`own`) is no other's.
ClaimedStem claim_clip_name(ClipSaving& job, double start, const std::string& own) {
  const HeldFolder& clips = job.clips_dir();
  // The time stays whole however long the project's name: only the name is cut.
  return claim_free_stem(
      clips, job.project->path.filename().string(), ".mp4",
      [&](const std::string& stem) {
        return !entry_status(clips.fd.get(), stem + ".srt") &&
               !entry_status(clips.fd.get(), stem + ".xml");
      },
      " " + mm_ss(start), own);
}

std::string clip_count_text(size_t n, size_t total) {
  return "clip " + std::to_string(n + 1) + " of " + std::to_string(total);
}

// The captions or editor file of a clip, under its name: over the clip's own file there
// (Replace), else only while the name is free (New).
std::unique_ptr<PartialFile> clip_side_file(const HeldFolder& clips, const std::string& name,
                                            NameUse use) {
  try {
    return std::make_unique<PartialFile>(clips, name, use);
  } catch (const NameTaken&) {
    throw JobError{1, "Tovu couldn't save " + name + " (" +
                          std::system_category().message(EEXIST) + ")."};
  }
}

// Renders the clip into the project's Clips folder (or copies the one made ahead), with its
// captions and editor file, and records it.
void save_clip_into_project(ClipSaving& job, const Json& clip, size_t n, double start, double end,
                            RenderLook look, const ClipParts& made, const fs::path& premade) {
  const std::string counted = clip_count_text(n, job.total);
  const EarlierName earlier = earlier_name(job, clip);
  ClaimedStem claimed = claim_clip_name(job, start, earlier.stem);
  // Under the clip's own earlier name its own captions and editor file are replaced too.
  auto use = [&](bool own) { return claimed.own && own ? NameUse::Replace : NameUse::New; };
  const std::string& name = claimed.stem;
  PartialFile& file = *claimed.file;
  const HeldFolder& clips = job.clips_dir();
  std::unique_ptr<PartialFile> srt;
  if (job.captions != "none") {
    srt = clip_side_file(clips, name + ".srt", use(earlier.captions_own));
    srt->write(srt_from_words(made.words, 0));
    look.burn_srt = srt->path();
  }
  std::error_code ec;
  if (job.args.has("use-premade") && fs::is_regular_file(premade, ec)) {
    fs::copy_file(premade, file.path(), fs::copy_options::overwrite_existing, ec);
    Expected expected;
    expected.audio = look.sound != "mute";
    check_made({MadeFile{&file, {}, expected}},
               ec ? "Tovu couldn't copy the clip it made ahead (" + ec.message() + ")."
                  : "Tovu couldn't copy the clip it made ahead.",
               kept_file_sentence, bool(ec), ec.value());
    log_line("save: clip " + std::to_string(n + 1) + " was made ahead");
  } else {
    render_parts(
        made.parts, look, file,
        [&](double f) {
          progress_fraction("save", (static_cast<double>(n) + f) / static_cast<double>(job.total),
                            {{"message", counted}, {"clip_start_s", start}});
        },
        kept_file_sentence, kClipNotMade);
  }
  std::unique_ptr<PartialFile> editor;
  if (job.args.has("editor-files")) {
    editor = clip_side_file(clips, name + ".xml", use(earlier.editor_own));
    editor->write(editor_xml(name, made.parts));
  }
  // A file under a new name is removed by a stop until the clip's record names it; one put over
  // the clip's own stays, the file it replaced being gone.
  std::vector<MadeClipFile> files;
  auto commit = [&](const char* key, PartialFile& made, bool replaced) {
    StopsHeld held;  // a stop finds the file either partial or in place and removed by it
    made.commit();
    return MadeClipFile{key, made.target(), made.made_status(),
                        replaced ? -1 : made.removed_unless_recorded()};
  };
  if (editor) files.push_back(commit("editor", *editor, claimed.own && earlier.editor_own));
  if (srt) files.push_back(commit("captions", *srt, claimed.own && earlier.captions_own));
  files.insert(files.begin(), commit("path", file, claimed.own));
  record_saved_clip(job.footage, clips, start, end, files);
  progress("save", {{"message", counted}, {"saved_start_s", start}});
}

}  // namespace

// The n-th clip to save: made ahead into the cache, or saved into the project.
void save_clip(ClipSaving& job, const Json& clip, size_t n) {
  double start = number_of(clip, "start_s", 0), end = number_of(clip, "end_s", 0);
  if (!(end > start)) return;
  if (!job.premake) {
    progress("save", {{"message", clip_count_text(n, job.total)}, {"clip_start_s", start}});
  }
  std::vector<std::pair<double, double>> keep = kept_ranges(clip, start, end);
  RenderLook look = clip_look(job, clip);
  ClipParts made = clip_parts(job, clip, keep);
  if (made.parts.empty()) return;

  fs::path premade = premade_clip_path(job, clip, start, end, look);
  if (job.premake) {
    std::error_code ec;
    if (fs::is_regular_file(premade, ec)) return;
    PartialFile file(premade);
    render_parts(made.parts, look, file, [](double) {},
                 work_folder_sentence("Tovu couldn't make the clip ahead"), kClipNotMade);
    file.commit();
    return;
  }
  save_clip_into_project(job, clip, n, start, end, std::move(look), made, premade);
}

}  // namespace tovu::standin
