#pragma once
// Project folders in the output folder: <out>/<project>/Highlight cut, Stills and Clips.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "files.hpp"
#include "lib/sqlite.hpp"
#include "naming/folder_name.hpp"

namespace tovu::standin {

namespace fs = std::filesystem;

// The project folder for a video or reel, made when missing and held open: the wanted name
// made folder-safe, reused unless the runs of another file hash use it, a running job of another
// file hash chose it, or it is not a folder of Tovu's own (own_folder: this user's, changeable by
// no other account, and so are the standard folders in it), then "Name (2)", "Name (3)"... A
// folder made here is this job's whatever mode the drive shows for it. The choice is claimed
// for the job until it ends; after a few folders passed over the job fails, naming the output
// folder, and leaves no folder it made behind.
HeldFolder project_folder(const sql::Database& db, const std::string& wanted_name,
                          const std::string& file_hash);

// The folder a stored path names, reached by the walk (walk_to_folder: the user's own links in
// the user's own folders are followed, as to a project moved to another disk) and made when
// missing (its parent found so), as own_folder_or_fail holds one.
HeldFolder stored_own_folder(const fs::path& path);

// "Name", then "Name (2)", "Name (3)"... for n = 1, 2, 3...
std::string numbered(const std::string& name, int n);

// A cut stem not yet taken in the project (cut_stem_free): the name, else "Name (2)"...
std::string free_cut_stem(const sql::Database& db, const HeldFolder& project,
                          const std::string& wanted);
// Whether nothing of the stem is in the project: no cut, captions or editor file, no still in
// Stills or set aside in "discarded", no job's claim of any of them, and no still recorded in
// the project's Stills under the stem (under another spelling of the folder only where its drive
// folds case).
bool cut_stem_free(const sql::Database& db, const HeldFolder& project, const std::string& stem);

// The first free stem of the wanted name ("Name", "Name (2)"...) in the folder: the one for
// which `also_free` holds and "<stem><extension>" is free, claimed there by the file that is to
// be written under it (NameUse::New). `own`, a stem the caller's files already hold, counts as
// free when the count reaches it: its file is then written to replace what is there (`own`
// set in the answer).
struct ClaimedStem {
  std::string stem;
  std::unique_ptr<PartialFile> file;
  bool own = false;
};
ClaimedStem claim_free_stem(const HeldFolder& folder, const std::string& wanted,
                            const std::string& extension,
                            const std::function<bool(const std::string&)>& also_free = {},
                            const std::string& kept_end = {}, const std::string& own = {});

// The name as a file or folder name, never empty, of at most `max_bytes` bytes
// (name_bytes_allowed of the folder it is made in).
// Only the wanted name is cut, never `kept_end` after it (a clip's time).
std::string safe_name(const std::string& wanted, size_t max_bytes = kNameBytes,
                      const std::string& kept_end = {});

}  // namespace tovu::standin
