/*
 * Connects the project list's operations to the command dispatcher. Each argument struct gives the
 * JSON keys of its command through `fields`, and registration pairs it with a lambda that hands
 * the values to a library function and returns the answer, if there is one. All commands
 * registered here run as Runs::Task. Deletion and both renames also pass on the app's run state,
 * which the renames use to keep engine jobs from starting while files move.
 */
#include "library/library_commands.hpp"

#include "command/common_args.hpp"
#include "command/declare.hpp"
#include "command/grants.hpp"
#include "command/run_state.hpp"
#include "lib/digest.hpp"
#include "library/deletion.hpp"
#include "library/library.hpp"
#include "library/recents.hpp"
#include "library/reels.hpp"
#include "library/renaming.hpp"
#include "run/engine_commands.hpp"

namespace tovu {
namespace {

struct ReelIdentityArgs {
  std::vector<std::string> hashes;
  static void fields(auto& self, auto&& field) { field("hashes", self.hashes); }
};

struct NoteOpenedArgs {
  std::string file_hash;
  std::string source_file;
  double duration_s = 0;
  static void fields(auto& self, auto&& field) {
    field("fileHash", self.file_hash);
    field("sourceFile", self.source_file);
    field("durationS", self.duration_s);
  }
};

struct DeleteProjectArgs {
  std::string file_hash;
  bool trash_made = false;
  static void fields(auto& self, auto&& field) {
    field("fileHash", self.file_hash);
    field("trashMade", self.trash_made);
  }
};

struct RenameProjectArgs {
  std::string file_hash;
  // Empty, or the same as the project's default name, stores no name of its own, so the default is
  // shown again.
  std::string name;
  static void fields(auto& self, auto&& field) {
    field("fileHash", self.file_hash);
    field("name", self.name);
  }
};

struct RenameCutArgs {
  std::string file_hash;
  std::string name;
  // Null picks the newest run above the project's forgotten-runs mark; an id given is looked up
  // without regard to that mark. With runs 3, 5 and 8 and the mark at 5, null takes run 8, while 3
  // still finds run 3.
  std::optional<int64_t> run_id;
  static void fields(auto& self, auto&& field) {
    field("fileHash", self.file_hash);
    field("name", self.name);
    field("runId", self.run_id);
  }
};

// A page of the list (both left out: the whole list).
struct LibraryArgs {
  std::optional<uint32_t> limit;
  std::optional<library::LibraryAfter> after;
  static void fields(auto& self, auto&& field) {
    field("limit", self.limit);
    field("after", self.after);
  }
  // Shared with LibraryIfChangedArgs, so limit and after mean the same to both list commands.
  library::LibraryPage page() const { return {limit, after}; }
};

struct LibraryIfChangedArgs : LibraryArgs {
  std::optional<std::string> tag;
  static void fields(auto& self, auto&& field) {
    field("tag", self.tag);
    // This `fields` hides the base's, so the base's must be called by name; without it limit and
    // after would not be read and the whole list would be asked for.
    LibraryArgs::fields(self, field);
  }
};

struct HideRecentsArgs {
  std::vector<std::string> file_hashes;
  static void fields(auto& self, auto&& field) { field("fileHashes", self.file_hashes); }
};

struct RestoreRecentsArgs {
  std::vector<std::string> file_hashes;
  bool set_up = false;  // left out: a deleted project stays hidden until it is set up again
  static void fields(auto& self, auto&& field) {
    field("fileHashes", self.file_hashes);
    field("setUp", self.set_up, may_omit);
  }
};

}  // namespace

// The lambdas capture nothing: what a call needs comes from its arguments or from `call.app`, so a
// command keeps no state of its own between calls.
void register_library_commands(Dispatcher& dispatcher) {
  // A job making things in a project's folder first gives it the project's name where a rename
  // had to leave it.
  set_folder_catch_up(library::bring_folder_to_its_name);
  dispatcher.add(command<LibraryArgs>("library", Runs::Task,
                                      [](CallContext&, const LibraryArgs& a) {
                                        return library::library(a.page());
                                      }));
  dispatcher.add(command<LibraryIfChangedArgs>(
      "library_if_changed", Runs::Task, [](CallContext&, const LibraryIfChangedArgs& a) {
        return library::library_if_changed(a.tag, a.page());
      }));
  // A hash that belongs to no reel gives an empty answer, not an error.
  dispatcher.add(command<FileHashArgs>("reel", Runs::Task, [](CallContext&, const FileHashArgs& a) {
    return library::reel_view(a.file_hash);
  }));
  dispatcher.add(command<ReelIdentityArgs>("reel_identity", Runs::Task,
                                           [](CallContext&, const ReelIdentityArgs& a) {
                                             return reel_identity(a.hashes);
                                           }));
  dispatcher.add(command<NoteOpenedArgs>(
      "note_opened", Runs::Task, [](CallContext&, const NoteOpenedArgs& a) {
        return library::note_opened(a.file_hash, a.source_file, a.duration_s);
      }));
  dispatcher.add(command<DeleteProjectArgs>(
      "delete_project", Runs::Task, [](CallContext& call, const DeleteProjectArgs& a) {
        return library::delete_project(run_state_of(call.app), a.file_hash, a.trash_made);
      }));
  // The name can be saved while the folder stays where it is, for example when a job is running;
  // the outcome then carries a note saying so.
  dispatcher.add(command<RenameProjectArgs>(
      "rename_project", Runs::Task, [](CallContext& call, const RenameProjectArgs& a) {
        return library::rename_project(run_state_of(call.app), a.file_hash, a.name);
      }));
  dispatcher.add(command<RenameCutArgs>(
      "rename_cut", Runs::Task, [](CallContext& call, const RenameCutArgs& a) {
        // A refused rename throws here, so the grant below is reached only once the move is done,
        // and for the path it returned.
        std::string moved =
            library::rename_cut(run_state_of(call.app), a.file_hash, a.name, a.run_id);
        // The page loads the cut under its new name at once: the window serves what Tovu itself
        // just moved, even while a drive that moved it by a link still shows two names for it.
        if (call.app.grants) grant_file_access(*call.app.grants, moved);
        return moved;
      }));
  dispatcher.add(command<HideRecentsArgs>("hide_recents", Runs::Task,
                                          [](CallContext&, const HideRecentsArgs& a) {
                                            library::hide_recents(a.file_hashes);
                                          }));
  // Without setUp, a deleted project's hash is passed over while the others in the same list are
  // still restored.
  dispatcher.add(command<RestoreRecentsArgs>(
      "restore_recents", Runs::Task, [](CallContext&, const RestoreRecentsArgs& a) {
        library::restore_recents(a.file_hashes, a.set_up);
      }));
}

}  // namespace tovu
