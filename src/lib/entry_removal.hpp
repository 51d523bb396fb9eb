#pragma once
// Removing what was found: an entry with everything in it while it is still what was looked
// at, and what an engine job that died left beside the files it wrote.
#include <string>

#include "lib/folder_entries.hpp"
#include "lib/unique_fd.hpp"

namespace tovu {

// Removes the entry `name` of the opened folder `parent` when it is still the file or folder
// `expected`, a folder with everything in it: each entry is looked at without following a link
// and removed from the folder held open above it, and each folder below is opened from that
// folder. A folder another account can change and get to (changeable_by_others) is left with
// what is in it, and so is every folder above it. True when all of it is gone.
bool remove_entry_tree(int parent, const std::string& name, const FileIdentity& expected);

// What an engine job makes beside the files it writes, named with this prefix: its partial
// files (".tovu-partial-<pid>-…") and its claims of names (".tovu-partial-claim-<name>").
inline constexpr const char* kJobPartialPrefix = ".tovu-partial-";
// A job locks each partial file or claim it makes for as long as it lives (the process that
// holds it, however it ends): the entry `name` of the opened folder, a regular file or folder
// found there unlocked, was left by a job that died. Answers it opened without following a
// link and locked (so no job takes it meanwhile), still under its name; none when it is not a
// dead job's, or is on a drive without locks (where nothing is ever taken for a dead job's);
// errno ENOENT when nothing is there.
UniqueFd left_by_dead_job(int folder, const std::string& name);
// Removes the entry `name` of the opened folder, a folder with everything in it, when a job that
// died left it (left_by_dead_job): never what a live job holds, nor anything swapped in under the
// name meanwhile. True when it is gone (or was never there).
bool remove_if_left_by_dead_job(int folder, const std::string& name);

}  // namespace tovu
