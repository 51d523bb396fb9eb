// Where a run's results go: the project folder and the free name of its cut.
#include "lib/text.hpp"
#include "project.hpp"
#include "run_steps.hpp"

namespace tovu::standin {

RunPlace choose_run_place(const sql::Database& db, const Args& args, const Footage& footage,
                          bool with_cut) {
  std::string wanted = args.value("project-name").value_or(footage.name);
  // A blank project name counts as none given.
  if (is_blank(wanted)) wanted = footage.name;
  RunPlace place{project_folder(db, wanted, footage.hash), {}, {}, {}, {}};
  std::string name = args.value("name").value_or("");
  // An unnamed cut takes the name of the project's folder, so the folder has to be settled first.
  if (is_blank(name)) name = place.project.path.filename().string();
  // Without a cut only a free stem is picked and the cut file stays empty, which commit_files
  // passes over.
  if (!with_cut) {
    place.stem = free_cut_stem(db, place.project, name);
    return place;
  }
  ClaimedStem claimed = claim_free_stem(place.cut_dir(), name, ".mp4", [&](const std::string& stem) {
    return cut_stem_free(db, place.project, stem);
  });
  // The claimed file travels with the place until assemble_cut takes it over and renders into it.
  place.stem = std::move(claimed.stem);
  place.cut = std::move(claimed.file);
  return place;
}

}  // namespace tovu::standin
