#pragma once
// Overviews of clips across videos: one summary per clips file, and the clips files that
// deletion set aside, cut down to the clips whose saved file is still there.
#include "command/app.hpp"
#include "lib/json.hpp"

namespace tovu {

// The summaries of every clips file, newest madeAt first.
Json clip_projects();
// The views of the set-aside clips files that still hold a saved clip on disk; grants those
// files.
Json archived_clips(App& app);

}  // namespace tovu
