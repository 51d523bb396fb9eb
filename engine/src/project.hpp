#pragma once
// Project folders in the output folder: <out>/<project>/Highlight cut, Stills and Clips.
#include <filesystem>
#include <string>

#include "files.hpp"
#include "lib/sqlite.hpp"

namespace tovu::standin {

namespace fs = std::filesystem;

// The project folder for a video or reel, made when missing and held open: the wanted name
// made folder-safe, reused unless the runs of another file hash use it or it is not a folder of
// Tovu's own (own_folder: this user's, changeable by no other account, and so are the standard
// folders in it), then "Name (2)", "Name (3)"...
HeldFolder project_folder(const sql::Database& db, const std::string& wanted_name,
                          const std::string& file_hash);

// The folder a stored path names, found without following a link below the output and work
// folders and made when missing (its parent found so), as own_folder_or_fail holds one.
HeldFolder stored_own_folder(const fs::path& path);

// A cut stem not yet taken in the project: the name, else "Name (2)"...
std::string free_cut_stem(const HeldFolder& project, const std::string& wanted);

// The name as a file or folder name, never empty.
std::string safe_name(const std::string& wanted);

}  // namespace tovu::standin
