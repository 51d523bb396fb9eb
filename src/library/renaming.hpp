#pragma once
// Renaming a project or a cut together with its files: the project's folder in the output
// folder, or a cut with its sidecar files and stills, move to the new name, and every path the
// engine's database and the clips files store for them follows. A step that fails undoes the
// ones before it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tovu {
class RunState;
}

namespace tovu::library {

struct RenameOutcome {
  std::string name;
  bool moved = false;
  std::optional<std::string> note;
  static void fields(auto& self, auto&& field) {
    field("name", self.name);
    field("moved", self.moved);
    field("note", self.note);
  }
};

// Stores the display name in the settings and moves the project's folder to match when that
// is safe; every reason the folder stays is a note. The settings are loaded before anything
// moves, so a settings file that cannot be read changes nothing.
// `before_move`, which only tests pass, is called after the folder was looked at and before
// it moves.
RenameOutcome rename_project(RunState& run_state, const std::string& file_hash,
                             const std::string& name,
                             const std::function<void()>& before_move = {});

// Where the folder recorded for the project is there but not the one its name wants (a rename
// left it while its drive was away, or while Tovu was making something), renames the project to
// its stored name again, so that the folder moves now as a rename moves it. Nothing to do, or
// nothing that can move, leaves everything as it is; a job about to make things in the
// project's folder calls it first, and nothing it meets is a failure of that job.
void bring_folder_to_its_name(RunState& run_state, const std::string& file_hash);

// Gives one run's cut (the newest one deletion has not set aside when no run is given) the new
// name with its sidecar files and stills, or, for a cut made in a run folder of its own, that
// folder; answers the cut's new stored path. Throws CommandError with the sentence; a step
// that fails undoes the ones before it.
// `before_moves`, which only tests pass, is called after the files were looked at and before
// the first of them moves.
std::string rename_cut(RunState& run_state, const std::string& file_hash, const std::string& name,
                       std::optional<int64_t> run_id,
                       const std::function<void()>& before_moves = {});

}  // namespace tovu::library
