#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <system_error>

#include "command/command.hpp"
#include "folders/app_db.hpp"
#include "lib/opened_folder.hpp"
#include "lib/paths.hpp"
#include "lib/same_entry.hpp"
#include "lib/unicode.hpp"
#include "library/renaming_steps.hpp"
#include "library/stored_paths.hpp"
#include "naming/project_names.hpp"

namespace tovu::library {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCutNotOwn =
    "Couldn't rename it: another account on this computer can change its folder.";

// True when the place's path still leads, through no link, to the folder opened.
bool still_there(const Place& place, const fs::path& path) {
  std::error_code ec;
  UniqueFd now = open_folder_walked(path, FollowLinks::WhereHeld, ec);
  struct stat found {}, opened {};
  return now && ::fstat(now.get(), &found) == 0 && ::fstat(place.fd.get(), &opened) == 0 &&
         identity_of(found) == identity_of(opened);
}

std::string project_move_failure(const std::error_code& ec) {
  if (in_use(ec))
    return "Couldn't rename it: something has the video open. Pause it and try again.";
  return "Couldn't rename it. (" + reason_of(ec) + ")";
}

std::string run_folder_move_failure(const std::error_code& ec) {
  return "The rename did not work. (" + reason_of(ec) + ")";
}

// Drives that fold case fold letters beyond ASCII too ("Über" and "über", "Σ", "σ" and "ς"), so
// a free name is looked for with every letter's case set aside, on every drive alike.
std::string lower(const std::string& text) {
  return fold_case(text);
}

bool starts_with(const std::string& text, const std::string& head) {
  return text.size() >= head.size() && text.compare(0, head.size(), head) == 0;
}

}  // namespace

std::string rename_in_project(const EngineDb& db, const std::string& hash, int64_t run,
                              const std::string& cut_text, const std::string& base,
                              const std::function<void()>& before_moves) {
  std::vector<std::string> still_texts;
  {
    sql::Statement st =
        db.prepare("SELECT output_path FROM stills WHERE run_id = ?1 AND output_path IS NOT NULL");
    st.bind(1, run);
    while (st.step()) still_texts.push_back(st.text(0));
  }
  const fs::path cut(cut_text);
  const fs::path highlight = cut.parent_path();
  const std::string stem = cut.stem().string();
  if (highlight.empty() || stem.empty()) throw CommandError("That highlight can't be renamed.");
  // The cut's folder and the Stills folder are opened once; what is looked at and moved below
  // is what is in them.
  std::optional<Place> h = open_place(highlight);
  const std::string cut_name = cut.filename().string();
  std::optional<struct stat> cut_status = h ? entry_status(h->fd.get(), cut_name) : std::nullopt;
  if (!cut_status || !S_ISREG(cut_status->st_mode))
    throw CommandError(cut_text + " is no longer there.");
  if (stem == base) return cut_text;
  if (!closed(*h)) throw CommandError(kCutNotOwn);

  const fs::path stills = highlight.parent_path() / "Stills";
  std::optional<Place> t = open_place(stills);
  if (t && !closed(*t)) throw CommandError(kCutNotOwn);
  auto names_in = [](const std::optional<Place>& place) {
    std::vector<std::string> names;
    if (place) names = entry_names(place->fd.get()).value_or(std::vector<std::string>{});
    std::sort(names.begin(), names.end());
    return names;
  };
  // A name is taken while anything of it is there: a cut, a still kept or set aside, or a
  // running job's claim of one of them (a dead job's claim, unlocked, holds nothing). The run's
  // own stills, those it dropped included, take no name from their own cut.
  std::set<fs::path> own_stills;
  for (const std::string& text : still_texts)
    if (auto resolved = resolved_path(text)) own_stills.insert(*resolved);
  std::vector<std::string> taken;
  auto take_names = [&](int folder, const fs::path& path) {
    static const std::string claim = std::string(kJobPartialPrefix) + "claim-";
    const std::optional<fs::path> resolved = resolved_path(path);
    for (const std::string& name : entry_names(folder).value_or(std::vector<std::string>{})) {
      if (resolved && own_stills.count(*resolved / name)) continue;
      if (!starts_with(name, claim))
        taken.push_back(name);
      else if (!left_by_dead_job(folder, name) && errno != ENOENT)
        taken.push_back(name.substr(claim.size()));
    }
  };
  if (h) take_names(h->fd.get(), highlight);
  if (t) {
    take_names(t->fd.get(), stills);
    UniqueFd discarded(::openat(t->fd.get(), "discarded",
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (discarded) take_names(discarded.get(), stills / "discarded");
  }
  std::string chosen = base;
  for (int n = 2;; ++n) {
    const std::string wanted = lower(chosen);
    bool free = wanted == lower(stem);
    if (!free) {
      free = true;
      for (const std::string& name : taken) {
        const std::string l = lower(name);
        if (starts_with(l, wanted + ".") || starts_with(l, wanted + "_still")) free = false;
      }
    }
    if (free) break;
    chosen = base + " (" + std::to_string(n) + ")";
  }

  std::vector<Move> moves{move_in(*h, cut_name, chosen + cut_name.substr(stem.size()))};
  for (const std::string& name : names_in(h))
    if (name != cut_name && starts_with(name, stem + "."))
      moves.push_back(move_in(*h, name, chosen + name.substr(stem.size())));
  std::set<std::string> run_stills;
  std::optional<fs::path> stills_resolved = resolved_path(stills);
  for (const std::string& text : still_texts) {
    fs::path still(text);
    if (stills_resolved && resolved_path(still.parent_path()) == stills_resolved)
      run_stills.insert(still.filename().string());
  }
  // Only the run's own stills, by their rows: another run's stills of the same stem stay.
  for (const std::string& name : names_in(t)) {
    if (starts_with(name, stem + "_still") && run_stills.count(name))
      moves.push_back(move_in(*t, name, chosen + name.substr(stem.size())));
  }
  for (const Move& move : moves) {
    if (entry_status(move.to_folder, move.to_name) &&
        !same_entry(move.from_folder, move.from_name, move.to_folder, move.to_name))
      throw CommandError(text_of(move.to) + " is already there.");
  }

  std::map<fs::path, fs::path> targets;
  for (const Move& move : moves)
    if (auto from = resolved_path(move.from)) targets[*from] = move.to;
  std::set<std::string> candidates = find_paths_in_clip_lists(clip_list_folders(), stem);
  candidates.merge(find_paths_in_database(db, stem));
  PathRewrites rewrites;
  for (const std::string& text : candidates) {
    if (!is_absolute_path(text)) continue;
    auto from = resolved_path(text);
    if (!from) continue;
    auto target = targets.find(*from);
    if (target == targets.end()) continue;
    rewrites[text] = text_of(fs::path(text).parent_path() / target->second.filename());
  }
  move_with_stored_paths(db, hash, moves, rewrites, project_move_failure, before_moves,
                         [&](bool) {
                           return still_there(*h, highlight) && (!t || still_there(*t, stills));
                         });
  auto rewritten = rewrites.find(cut_text);
  return rewritten == rewrites.end() ? cut_text : rewritten->second;
}

// A cut lying directly in its run's own folder: the folder takes the name and the cut becomes
// "{name}.{extension}" in it. A name already taken there is refused, and every stored path
// under the folder follows it like a project folder's.
std::string rename_in_run_folder(const EngineDb& db, const std::string& hash,
                                 const std::string& cut_text,
                                 const std::optional<std::string>& folder_text,
                                 const std::string& base,
                                 const std::function<void()>& before_moves) {
  if (!folder_text || folder_text->empty())
    throw CommandError("That run did not produce a video to rename.");
  const fs::path folder(*folder_text);
  // The run's folder is opened once, and so is the folder above it: both renames are made in
  // them.
  std::optional<Place> run_folder = open_place(folder);
  if (!run_folder) throw CommandError(*folder_text + " is no longer there.");
  if (!closed(*run_folder)) throw CommandError(kCutNotOwn);
  if (!folder.has_parent_path() || folder.parent_path() == folder || folder.filename().empty())
    throw CommandError("That folder cannot be renamed.");
  std::optional<Place> above = open_place(folder.parent_path());
  const std::string folder_name = folder.filename().string();
  auto folder_status = above ? entry_status(above->fd.get(), folder_name) : std::nullopt;
  struct stat opened {};
  if (!folder_status || ::fstat(run_folder->fd.get(), &opened) != 0 ||
      identity_of(*folder_status) != identity_of(opened))
    throw CommandError(*folder_text + " is no longer there.");
  // Only another entry takes a name: the run's own folder under another spelling does not.
  auto taken = [&](const fs::path& name) {
    return entry_status(above->fd.get(), name.string()).has_value() &&
           !same_entry(above->fd.get(), folder_name, above->fd.get(), name.string());
  };
  fs::path new_folder = folder.parent_path() / base;
  for (int n = 2; taken(new_folder.filename()) && new_folder != folder; ++n)
    new_folder = folder.parent_path() / (base + " (" + std::to_string(n) + ")");
  const fs::path cut(cut_text);
  if (cut.filename().empty()) throw CommandError("That cut cannot be renamed.");
  std::string extension = text_of(cut.extension());
  const fs::path new_cut =
      new_folder /
      (base + "." +
       default_extension(extension.empty() ? std::nullopt : std::optional(extension.substr(1))));
  std::vector<Move> moves;
  if (new_folder != folder)
    moves.push_back(move_in(*above, folder_name, new_folder.filename().string()));
  const fs::path moved_cut = new_folder / cut.filename();
  auto cut_status = entry_status(run_folder->fd.get(), cut.filename().string());
  const bool cut_inside = cut_status && S_ISREG(cut_status->st_mode);
  if (cut_inside && moved_cut != new_cut) {
    if (entry_status(run_folder->fd.get(), new_cut.filename().string()) &&
        !same_entry(run_folder->fd.get(), cut.filename().string(), run_folder->fd.get(),
                    new_cut.filename().string()))
      throw CommandError(text_of(new_cut) + " is already there.");
    Move move = move_in(*run_folder, cut.filename().string(), new_cut.filename().string());
    move.from = moved_cut;
    move.to = new_cut;
    moves.push_back(move);
  }

  std::optional<fs::path> old_resolved = resolved_path(folder);
  std::optional<fs::path> cut_resolved = resolved_path(cut);
  std::set<std::string> candidates = find_paths_in_clip_lists(clip_list_folders(), name_of(folder));
  candidates.merge(find_paths_in_database(db, name_of(folder)));
  PathRewrites rewrites;
  for (const std::string& text : candidates) {
    if (cut_resolved && resolved_path(text) == cut_resolved)
      rewrites[text] = text_of(new_cut);
    else if (auto moved = rebase_stored_path(text, old_resolved.value_or(folder), new_folder))
      rewrites[text] = *moved;
  }
  rewrites[cut_text] = text_of(new_cut);
  rewrites[*folder_text] = text_of(new_folder);
  move_with_stored_paths(db, hash, moves, rewrites, run_folder_move_failure, before_moves,
                         [&](bool moved) {
                           return still_there(*above, folder.parent_path()) &&
                                  still_there(*run_folder, moved ? new_folder : folder);
                         });
  return text_of(new_cut);
}

}  // namespace tovu::library
