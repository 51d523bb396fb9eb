#pragma once
// Whether a name is taken by another entry, on drives that fold case too (exFAT, FAT): there a
// name in another case reaches the entry listed under its own spelling, and a FUSE drive numbers
// each spelling apart, so the device and inode alone cannot tell that "Trip" is the folder
// listed as "trip".
#include <filesystem>
#include <optional>
#include <string>

namespace tovu {

// The name under which the opened folder lists the entry `name` reaches: `name` itself when it
// is listed, else the one listed name that differs from it only in case; none when nothing is
// there.
std::optional<std::string> listed_name(int folder, const std::string& name);

// Whether `to` in `to_folder` reaches the very entry `from` in `from_folder` is: the same file
// (device and inode), or, on a drive that folds case, the same entry under another spelling.
// A name only so taken, in another spelling, is free for a move of that entry.
bool same_entry(int from_folder, const std::string& from, int to_folder, const std::string& to);

// Whether the path text `spelt` names the folder `folder` (both absolute, links not followed):
// the same text, or, name by name, names that the one case fold makes alike and that reach the
// same entry (same_entry) where they differ, as only on a drive that folds case. On a drive that
// keeps case apart "talk" is another folder than "Talk", there or not.
bool spells_folder(const std::filesystem::path& spelt, const std::filesystem::path& folder);

}  // namespace tovu
