#pragma once
// Deleting a project: the settings forget it (watermarks, hidden, name), its live choices in
// the database are taken down, its clips file is set aside, its working copies are removed
// when no engine job runs, and, when asked, what was made for it goes to the Trash. The
// engine's rows stay; the listings hide them through the watermarks.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "lib/opened_folder.hpp"

namespace tovu {
class RunState;
}

namespace tovu::library {

inline constexpr const char* kUnknownProject = "That isn't a project Tovu knows.";
inline constexpr const char* kClipsNotSetAside = "Tovu couldn't put its list of clips aside.";

struct DeleteReport {
  int64_t copies_freed = 0;
  bool copies_kept = false;
  int64_t moved_files = 0;
  int64_t moved_bytes = 0;
  int64_t left_files = 0;
  std::optional<std::string> trash_note;
  static void fields(auto& self, auto&& field) {
    field("copies_freed", self.copies_freed);
    field("copies_kept", self.copies_kept);
    field("moved_files", self.moved_files);
    field("moved_bytes", self.moved_bytes);
    field("left_files", self.left_files);
    field("trash_note", self.trash_note);
  }
};

// True when Tovu has anything of the project: a row of its own in the database, an entry of
// the settings, a clips file or a folder of working copies. A hash is matched exactly, so an
// upper-case copy of a known hash, or any made-up one, is no project.
bool is_known_project(const std::string& file_hash);

// Said by a rename of a project that waited for the project's deletion.
inline constexpr const char* kProjectDeleted =
    "That project was deleted, so there is nothing to rename.";

// True when the project was deleted and has not come back since: its deletion's record stands
// (not set up again), it is still hidden, and the engine has made nothing for it since.
bool project_deleted(const std::string& file_hash);

// Called between the steps of moving the made files to the Trash: after every file was
// looked at and before the first move, and before the emptied folders are cleared. Only
// tests pass them, to change the folders in between.
struct DeletionPauses {
  std::function<void()> before_moves;
  std::function<void()> before_clearing;
  MovePauses within_moves;  // inside each move, as move_entry takes them
};

// Said when something put in a made file's place while it moved went to the Trash and could
// not be put back.
std::string stranded_in_trash_text(const std::string& path);

// Throws CommandError with the sentence for the user; see the header comment for the order.
DeleteReport delete_project(RunState& run_state, const std::string& file_hash, bool trash_made,
                            const DeletionPauses& pauses = {});

}  // namespace tovu::library
