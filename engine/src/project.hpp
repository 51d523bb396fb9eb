#pragma once
// Project folders in the output folder: <out>/<project>/Highlight cut, Stills and Clips.
#include <filesystem>
#include <string>

#include "lib/sqlite.hpp"

namespace tovu::standin {

namespace fs = std::filesystem;

// The project folder for a video or reel: the wanted name made folder-safe, reused unless
// the runs of another file hash use it, then "Name (2)", "Name (3)"...
fs::path project_folder(const sql::Database& db, const std::string& wanted_name,
                        const std::string& file_hash);

// A cut stem not yet taken in the project: the name, else "Name (2)"...
std::string free_cut_stem(const fs::path& project, const std::string& wanted);

// The name as a file or folder name, never empty.
std::string safe_name(const std::string& wanted);

}  // namespace tovu::standin
