#pragma once
// The steps of deleting a project, shared by the files that make it up: what a deletion
// records so the engine's rows are forgotten (deletion_records.cpp), the project's working
// copies taken out of the work folder (deletion_working_copies.cpp) and what was made for it
// moved to the Trash (deletion_trash.cpp). deletion.cpp runs them in order.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "folders/app_db.hpp"
#include "lib/text.hpp"
#include "library/deletion.hpp"

namespace tovu::library {

inline std::string shown(const std::filesystem::path& path) {
  return utf8_lossy(path.native());
}

inline void note_line(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
}

// What the deletion records: the settings' marks and the live choices taken down.
int64_t highest_id(const sql::Database& db, const char* table);
void forget_in_settings(const std::string& hash, int64_t runs_top, int64_t labels_top,
                        const std::string& now);
void take_down_choices(const EngineDb& db, const std::string& hash);

// The working copies: the clips file set aside, the media and premade folders removed (none
// when a preview being made holds its folder), and what dead jobs left in a project's folder.
void set_clips_file_aside(const std::string& hash, const std::string& now);
std::vector<std::string> free_members(const EngineDb& db, const std::string& reel);
std::optional<uint64_t> remove_working_copies(const std::string& hash,
                                              const std::vector<std::string>& members);
void remove_dead_jobs_files(int folder, int depth = 0);

// What was made for the project, moved to the Trash, the report counting what moved and what
// stayed.
void trash_made_files(const std::string& hash, DeleteReport& report,
                      const DeletionPauses& pauses);

}  // namespace tovu::library
