#pragma once
// Renames that a killed process left half done. Each rename keeps a journal (naming/
// rename_journal.hpp) from before its first move until it is complete; what a journal names
// is settled here: the moves still possible are made and every stored path follows, or, when
// a move can no longer be made (its file gone, or its target taken since), the moves made are
// undone and the stored paths put back. Settled at start-up and before the next rename of
// the project, so the database, the clips files and the settings always name the folder and
// the files that are there.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "naming/rename_journal.hpp"
#include "settings/records.hpp"

namespace tovu::library {

// Settles the project's journal when it has one; the caller holds the project's rename lock.
// True when no journal is left; false when a step failed (said on standard error), and the
// journal stays for the next try.
bool settle_interrupted_rename(const std::string& file_hash);

// Settles every journal whose rename no process is carrying out; for start-up.
void settle_interrupted_renames();

// The project_names entry of a project after renaming: {name, folder}, where a folder equal to
// `wanted` needs no record while the name is empty, and an entry with neither is removed.
void record_project_name(std::map<std::string, ProjectName>& names, const std::string& file_hash,
                         const std::string& name, std::string folder,
                         const std::optional<std::string>& wanted);

}  // namespace tovu::library
