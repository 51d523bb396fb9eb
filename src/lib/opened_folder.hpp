#pragma once
// Finding a file or folder once and acting on what was found. A folder is opened by walking
// its path one component at a time without following a link, and what is done afterwards
// (looking, moving, removing) is done relative to that open folder. A folder on the way that
// is swapped for a link, or for another folder, after it was opened changes nothing: the
// open folder is still the one that was looked at.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "lib/files.hpp"
#include "lib/unique_fd.hpp"

// The pieces, by what their rules are about: looking at an opened folder's entries
// (folder_entries), walking a path (walked_path), moving entries (entry_moves), removing them
// (entry_removal), who may change a folder (folder_access) and which drive a file is on
// (drive_of).
#include "lib/drive_of.hpp"
#include "lib/entry_moves.hpp"
#include "lib/entry_removal.hpp"
#include "lib/folder_access.hpp"
#include "lib/folder_entries.hpp"
#include "lib/walked_path.hpp"
