#pragma once
// The home list: one entry per project the engine's database knows (a video, a reel, or a
// file only opened), newest first, with the figures of its newest run above the deletion
// watermark, its marks and verdicts, whether its sources are on disk and its preview strip.
// Hidden projects are left out and the names the user gave replace the derived ones.
#include <optional>
#include <string>

#include "lib/json.hpp"

namespace tovu::library {

// The list as a JSON array; no database gives an empty one. Failures are CommandError in the
// database's words; nothing is answered in part.
Json library();

// The list with a tag that changes whenever the list does: {"tag", "entries"}, where entries
// is null when `known` is the tag of the list as it stands (a caller holding that list reads
// it whole only when it changed).
Json library_if_changed(const std::optional<std::string>& known);

}  // namespace tovu::library
