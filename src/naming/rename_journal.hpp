#pragma once
// The record a rename keeps of what it is about to do, so that a process killed partway
// leaves enough behind for the next one to finish the rename or undo it. One journal per
// project, "renames/<file hash>.json" in the work folder, written atomically before anything
// moves and removed once the rename is complete; "renames/<file hash>.lock" beside it is held
// by whoever renames the project or settles its journal, so that a rename in progress is never
// taken for an interrupted one.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lib/files.hpp"
#include "lib/json_fields.hpp"

namespace tovu {

struct JournalMove {
  std::string from;
  std::string to;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("from", self.from);
    field("to", self.to);
  }
};

// What the name of a project's folder is recorded as once the rename is settled: `name` the
// stored display name, `wanted` the folder name that needs no record when the display name is
// empty. Only a project folder's rename has it.
struct JournalProjectName {
  std::string name;
  std::string wanted;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("name", self.name);
    field("wanted", self.wanted);
  }
};

struct RenameJournal {
  std::string file_hash;
  // The moves in the order they run; undone in reverse.
  std::vector<JournalMove> moves;
  // Stored path text, exactly as stored, to the text that replaces it.
  std::map<std::string, std::string> rewrites;
  std::optional<JournalProjectName> project_name;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("file_hash", self.file_hash);
    field("moves", self.moves);
    field("rewrites", self.rewrites);
    field("project_name", self.project_name);
  }
};

// The folder of the journals in the work folder.
std::filesystem::path rename_journal_folder();

// The lock on renaming the project (`file_hash` must pass is_file_hash): waits for it, or with
// `wait` false gives none at once when someone else holds it. None, with `error` saying why,
// when the lock file cannot be made or locked.
std::optional<FileLock> lock_project_renames(const std::string& file_hash, bool wait,
                                             std::string& error);

// The mark of an engine job making things in the project's folder, "renames/<file hash>.job":
// every such job holds it shared from before it reads which folder is the project's until it
// ends, in whichever process it runs; a rename takes it alone, without waiting, and leaves the
// folder where it is while a job holds it. `hold_project_folder` waits while a rename holds it;
// `claim_project_folder` gives none at once, with an empty `error`, while a job holds it. None,
// with `error` saying why, when the mark cannot be made or locked.
// Before it holds the mark, `hold_project_folder` settles the project's interrupted rename (its
// journal), under the rename lock, when no other job holds the mark: what the job then reads of
// the project's folder is where the folder is.
std::optional<FileLock> hold_project_folder(const std::string& file_hash, std::string& error);
std::optional<FileLock> claim_project_folder(const std::string& file_hash, std::string& error);

// The project's rename lock (waited for), with its interrupted rename settled first as
// hold_project_folder settles it: for a writer of the project's files that is no engine job.
std::optional<FileLock> lock_project_renames_settled(const std::string& file_hash,
                                                     std::string& error);

// The mark held shared without the rename lock, waited for while a rename or a deletion holds
// it alone: for the engine's own changes of the project's stills, whose caller holds the mark
// already, so that no rename moves them meanwhile.
std::optional<FileLock> join_project_jobs(const std::string& file_hash, std::string& error);

// The locks of a project, in the one order they are taken: a lock further down is never waited
// for while one further up is wanted, and one further up is only ever tried (never waited for)
// by a holder of one further down.
//   1. the rename lock, "renames/<file hash>.lock": renames (a project's, a cut's), the settling
//      of an interrupted rename, a deletion, a drop or keep of a still, and a job for a moment
//      before it holds the mark;
//   2. the job mark, "renames/<file hash>.job": shared by every job making things in the
//      project's folder (the app's caller and the engine it runs) for the job's whole length;
//      alone, only tried and never waited for, by a rename, the settling and a deletion, under
//      the rename lock. A deletion first stops the project's own job in its process;
//   3. the run state of the process (its one engine job), held for moments only;
//   4. the clips file's lock: that file's own lock in the app (ClipListLock, one for each
//      file), then "clips/<file hash>.json.lock";
//   5. the engine's database, one write transaction at a time, its wait bounded;
//   6. the settings' lock, "settings.json.lock", for moments.
// An engine job then takes, in the engine: "cache/project-claims/.choosing" while it chooses
// the project's folder and its claim there ("<device>-<inode>.<file hash>", shared) until it
// ends; the claim of each name it writes (".tovu-partial-claim-<name>" beside it, locked until
// the file is in place); and the preview's "media/<file hash>/prepare.lock" of a prepare, which
// a deletion only tries, under the run state, and leaves the copies where it is held. Each
// claim lives as long as the process that holds it: one found unlocked is a dead job's, gone.


// How an interrupted rename is settled (library/interrupted_renames.hpp, above this layer);
// placed once at start-up. Until it is placed, nothing is settled before a job.
using RenameSettler = bool (*)(const std::string& file_hash);
void place_rename_settler(RenameSettler settle);

// Writes the journal atomically and flushed to disk; the system's text on failure.
std::optional<std::string> write_rename_journal(const RenameJournal& journal);

// The project's journal. None when there is none; a journal that cannot be read (a file that
// is not one, torn or foreign) answers `unreadable`, and nothing has moved by it: a journal
// is complete on disk before its rename moves anything. Only a journal the user's own Tovu
// could have written counts: in a journal folder that no other account can change, a file of
// this user's; anything else is taken as no journal, and left where it is.
struct ReadJournal {
  std::optional<RenameJournal> journal;
  bool unreadable = false;
};
ReadJournal read_rename_journal(const std::string& file_hash);

// Removes the project's journal (and flushes the folder); the system's text on failure.
std::optional<std::string> remove_rename_journal(const std::string& file_hash);

// The file hashes that have a journal, in order, once the temporary files of journals whose
// writers were killed are removed. None when another account can change the journal folder.
std::vector<std::string> pending_rename_journals();

}  // namespace tovu
