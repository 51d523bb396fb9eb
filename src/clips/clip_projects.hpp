#pragma once
// Overviews of clips across videos: one summary per clips file, and the clips files that
// deletion set aside, cut down to the clips whose saved file is still there.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "clips/clips_file.hpp"
#include "command/app.hpp"

namespace tovu {

// The summary of one clips file for the page's lists of projects.
struct ClipProjectEntry {
  std::string file_hash;
  std::vector<std::string> sources;
  std::optional<double> duration_s;  // null when not finite
  std::string made_at;
  std::string picker;
  int64_t found = 0;
  int64_t kept = 0;
  int64_t saved = 0;
  int64_t posted = 0;            // saved, and posted somewhere
  std::optional<Poster> poster;  // the first clip's that has one
  bool hidden = false;           // hidden from the recents
  static void fields(auto& self, auto&& field) {
    field("fileHash", self.file_hash);
    field("sources", self.sources);
    field("durationS", self.duration_s);
    field("madeAt", self.made_at);
    field("picker", self.picker);
    field("found", self.found);
    field("kept", self.kept);
    field("saved", self.saved);
    field("posted", self.posted);
    field("poster", self.poster);
    field("hidden", self.hidden);
  }
};

// The summaries of every clips file, newest madeAt first.
std::vector<ClipProjectEntry> clip_projects();
// The views of the set-aside clips files that still hold a saved clip on disk; grants those
// files.
std::vector<ClipsView> archived_clips(App& app);

}  // namespace tovu
