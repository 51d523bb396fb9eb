#pragma once
// The work caches: the media previews (<work>/media) and the clips made ahead of need
// (<work>/cache/premade). The engine can make everything in them again.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace tovu {

// The two cache folders, in order.
std::vector<std::filesystem::path> cache_folders();

// Bytes in a folder and its subfolders; links count 0 and are never followed, and a folder
// that cannot be listed counts 0.
uint64_t folder_size(const std::filesystem::path& folder);
uint64_t cache_size();

// Removes everything inside the cache folders and answers the bytes really freed. A cache
// folder that is itself a link, or that lies behind one inside the work folder, is passed
// over; each is opened once and emptied through what was opened, never by its name again.
// Each entry that cannot be removed leaves a line on standard error. The caller makes sure no
// engine job runs meanwhile. `after_look` runs once a folder is opened and measured (tests).
uint64_t empty_cache_folders(const std::function<void()>& after_look = {});

}  // namespace tovu
