#include "library/renaming.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "command/command.hpp"
#include "command/run_state.hpp"
#include "cuts/cut_rules.hpp"
#include "folders/app_db.hpp"
#include "lib/files.hpp"
#include "lib/opened_folder.hpp"
#include "lib/same_entry.hpp"
#include "lib/paths.hpp"
#include "lib/text.hpp"
#include "lib/unicode.hpp"
#include "library/deletion.hpp"
#include "library/forgotten.hpp"
#include "library/interrupted_renames.hpp"
#include "library/inventory.hpp"
#include "library/library.hpp"
#include "library/stored_paths.hpp"
#include "naming/folder_name.hpp"
#include "naming/project_names.hpp"
#include "naming/rename_journal.hpp"
#include "folders/work_dir.hpp"
#include "settings/output_dir.hpp"
#include "settings/settings_file.hpp"
#include "lib/digest.hpp"

namespace tovu::library {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBusyNote =
    "The name is saved; the folder keeps its old name while Tovu is making something.";
constexpr const char* kNoFolderNameNote =
    "The name is saved; it can't be a folder's name, so the folder keeps its old one.";
constexpr const char* kSpreadNote =
    "The name is saved; what it made is in more than one folder, so they keep their names.";
constexpr const char* kSharedNote =
    "The name is saved. Its old folder has another video's things in it too, so it stays as it "
    "is.";
constexpr const char* kSourceNote =
    "The name is saved. Its old folder holds a video you gave Tovu, so it stays as it is.";
constexpr const char* kOpenNote =
    "The name is saved; the folder couldn't be renamed because something has it open.";
constexpr const char* kNotRenamedNote = "The name is saved; the folder couldn't be renamed.";
constexpr const char* kNotOwnNote =
    "The name is saved. Another account on this computer can change its folder, so it stays as "
    "it is.";
constexpr const char* kNoFolderRenameNote =
    "The name is saved; the folder keeps its old name, because its drive can't rename folders.";
constexpr const char* kReadOnlyNote =
    "The name is saved; the folder keeps its old name, because its drive can only be read.";
constexpr const char* kOutsideNote =
    "The name is saved; its folder is outside the output folder chosen in Settings, so it keeps "
    "its name.";
constexpr const char* kDriveAwayNote =
    "The name is saved; the folder keeps its old name while its drive isn't there.";
constexpr size_t kDisplayNameLimit = 80;

std::string text_of(const fs::path& path) {
  return one_line(path.native());
}
std::string name_of(const fs::path& path) {
  return text_of(path.filename());
}

// What the folder step decided: the folder name to record, whether it moved, and why not.
struct FolderOutcome {
  std::string folder;
  bool moved = false;
  std::optional<std::string> note;
};

// A file name without its last extension; a name whose only dot leads stays whole.
std::string without_extension(const std::string& file_name) {
  size_t dot = file_name.rfind('.');
  return dot == std::string::npos || dot == 0 ? file_name : file_name.substr(0, dot);
}

// The folder of the set that was written to last; a time that cannot be read counts as
// older than any, and the later path wins a tie.
fs::path last_written(const std::set<fs::path>& folders) {
  fs::path best;
  std::optional<fs::file_time_type> best_time;
  bool first = true;
  for (const fs::path& folder : folders) {
    std::error_code ec;
    fs::file_time_type time = fs::last_write_time(folder, ec);
    std::optional<fs::file_time_type> known = ec ? std::nullopt : std::optional(time);
    if (first || (known && (!best_time || *known >= *best_time)) || (!known && !best_time)) {
      best = folder;
      best_time = known;
      first = false;
    }
  }
  return best;
}

bool lies_in(const fs::path& path, const fs::path& folder) {
  std::optional<fs::path> resolved = resolved_path(path);
  return resolved && part_below(*resolved, folder).has_value();
}

// A folder opened once; every look and move in it is made relative to it.
struct Place {
  fs::path path;
  UniqueFd fd;
};

std::optional<Place> open_place(const fs::path& path) {
  std::error_code ec;
  UniqueFd fd = open_folder_walked(path, FollowLinks::WhereHeld, ec);
  if (!fd) return std::nullopt;
  return Place{path, std::move(fd)};
}

// Whether what a rename moves in the place is the user's: the folder held open is the user's
// own (users_own_folder). In another account's folder a look-alike of the project's files is
// not moved.
bool closed(const Place& place) {
  struct stat status {};
  return ::fstat(place.fd.get(), &status) == 0 && users_own_folder(place.fd.get(), status);
}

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

// The system's words for a failed step; a file or folder that changed after it was looked at
// says so.
std::string reason_of(const std::error_code& ec) {
  if (ec.category() == std::system_category() && ec.value() == ESTALE)
    return "it was changed after Tovu looked at it";
  return ec.message();
}

bool in_use(const std::error_code& ec) {
  return ec == std::errc::device_or_resource_busy || ec == std::errc::text_file_busy;
}

// What a project's rename records in its journal besides the moves: the stored display name
// and the folder name that needs no record while it is empty.
struct ProjectNaming {
  std::string file_hash;
  std::string name;
  std::string wanted;
  // Stored paths only deleted projects of other videos hold: gone, they stay as they are, or
  // the renamed folder would be recorded as another video's.
  std::set<std::string> others_deleted;
};

// Removes the journal of a rename that is complete or undone; a failure only goes to standard
// error (the next start settles the journal, changing nothing).
void drop_journal(const std::string& file_hash) {
  if (auto failure = remove_rename_journal(file_hash))
    std::fprintf(stderr, "could not remove a rename journal: %s\n", failure->c_str());
}

// Moves the old project folder to the new one with every stored path under it; every failure
// is undone and answered as a note. The journal is written before the folder moves and is left
// for the caller to remove once the settings name the new folder.
FolderOutcome move_folder(const fs::path& old_folder, const FileIdentity& looked_at,
                          const fs::path& new_folder, const ProjectNaming& naming,
                          const std::function<void()>& before_move) {
  const FolderOutcome kept{name_of(old_folder), false, kNotRenamedNote};
  const fs::path stored_form = resolve_output_dir() / new_folder.filename();
  const std::string needle = name_of(old_folder);
  AppDb opened = open_app_db();
  if (auto* error = std::get_if<std::string>(&opened)) {
    std::fprintf(stderr, "could not open the database to rename a folder: %s\n", error->c_str());
    return kept;
  }
  auto* db = std::get_if<EngineDb>(&opened);
  std::set<std::string> candidates = find_paths_in_clip_lists(clip_list_folders(), needle);
  if (db) candidates.merge(find_paths_in_database(*db, needle));
  PathRewrites rewrites;
  for (const std::string& stored : candidates)
    if (std::error_code gone; !naming.others_deleted.contains(stored) ||
                              fs::exists(fs::symlink_status(stored, gone)))
      if (auto moved = rebase_stored_path(stored, old_folder, stored_form))
        rewrites[stored] = *moved;

  RenameJournal journal{naming.file_hash,
                        {{text_of(old_folder), text_of(new_folder)}},
                        rewrites,
                        JournalProjectName{naming.name, naming.wanted}};
  if (auto failure = write_rename_journal(journal)) {
    std::fprintf(stderr, "could not write the rename journal: %s\n", failure->c_str());
    return kept;
  }
  if (before_move) before_move();
  // Renamed in the output folder as it is opened now, and only while the name still leads to
  // the folder that was looked at: a link or another folder put in its place stays as it is.
  std::error_code ec;
  auto found = find_entry_walked(old_folder, ec);
  const std::string new_name = new_folder.filename().string();
  if (found) {
    int error = move_entry(found->folder.get(), found->name, found->folder.get(), new_name,
                           looked_at);
    ec = std::error_code(error, std::system_category());
  }
  if (ec) {
    std::fprintf(stderr, "could not rename %s to %s: %s\n", text_of(old_folder).c_str(),
                 text_of(new_folder).c_str(), reason_of(ec).c_str());
    drop_journal(naming.file_hash);
    const char* note = !found                     ? kNotRenamedNote
                       : in_use(ec)                 ? kOpenNote
                       : ec.value() == EOPNOTSUPP ? kNoFolderRenameNote
                       : ec.value() == EROFS      ? kReadOnlyNote
                                                    : kNotRenamedNote;
    return {name_of(old_folder), false, note};
  }
  auto rename_back = [&] {
    if (int error = move_entry(found->folder.get(), new_name, found->folder.get(), found->name))
      std::fprintf(stderr, "could not put %s back: %s\n", text_of(old_folder).c_str(),
                   std::system_category().message(error).c_str());
  };
  SavedClipLists saved;
  try {
    saved = rewrite_clip_lists(clip_list_folders(), rewrites);
  } catch (const CommandError& e) {
    std::fprintf(stderr, "could not update the clip lists: %s\n", e.what());
    rename_back();
    drop_journal(naming.file_hash);
    return kept;
  }
  if (db) {
    if (auto error = rewrite_paths_in_database(*db, rewrites)) {
      std::fprintf(stderr, "could not update the database: %s\n", error->c_str());
      put_back_clip_lists(saved, rewrites);
      rename_back();
      drop_journal(naming.file_hash);
      return kept;
    }
  }
  return {name_of(new_folder), true, std::nullopt};
}

// Whether a run of the project made its folder outside the output folder `output` (resolved),
// as before another output folder was chosen, and that folder is still there.
bool made_elsewhere(const std::string& hash, const fs::path& output) {
  AppDb opened = open_app_db();
  auto* db = std::get_if<EngineDb>(&opened);
  if (!db || !db->has_table("runs")) return false;
  try {
    sql::Statement st =
        db->prepare("SELECT DISTINCT output_dir FROM runs WHERE file_hash = ?1 AND output_dir "
                    "IS NOT NULL");
    st.bind(1, hash);
    while (st.step()) {
      std::optional<fs::path> folder = resolved_path(fs::path(st.text(0)));
      if (folder && !is_within_lexically(*folder, output)) return true;
    }
  } catch (const sql::Error&) {
  }
  return false;
}

// Whether another video's live runs take a folder name in the output folder, as the engine
// sees it when it chooses a project's folder: their stored paths name the output folder as
// Settings give it (`output_text`), or resolved (`output`).
std::function<bool(const std::string&)> taken_by_other_runs(const std::string& hash,
                                                            const fs::path& output_text,
                                                            const fs::path& output) {
  auto opened = std::make_shared<AppDb>(open_app_db());
  const auto* db = std::get_if<EngineDb>(opened.get());
  if (!db || !db->has_table("runs")) return {};
  auto folder = std::make_shared<UniqueFd>(
      ::open(output.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  const std::string marks = build_forgotten_runs_json();
  // The database is held open, and the output folder, as long as the test is kept.
  return [opened, db, folder, output_text, output, hash, marks](const std::string& name) {
    try {
      for (const fs::path& parent : {output_text, output})
        if (named_by_another_project(*db, folder->get(), parent, name, hash, marks)) return true;
    } catch (const sql::Error&) {
    }
    return false;
  };
}

// Where the project's things are, and whether and where its folder moves.
FolderOutcome place_project_folder(const std::string& hash, const std::string& stored,
                                   const std::string& wanted,
                                   const std::function<void()>& before_move) {
  ProjectNaming naming{hash, stored, wanted, {}};
  const fs::path output_text = resolve_output_dir();
  std::optional<fs::path> output = resolved_path(output_text);
  auto stay = [&](const fs::path& target) {
    return FolderOutcome{stored.empty() ? wanted : name_of(target), false, std::nullopt};
  };
  ProjectInventory inventory = inventory_project_files();
  // Its things are on a drive that isn't plugged in (the output folder's own, or the one a link
  // on the way to it leads to): the folder there keeps its name, and stays the one recorded, to
  // move by a later rename or job once the drive is back.
  const auto on_a_drive_away = [&]() -> std::optional<FolderOutcome> {
    std::vector<fs::path> bases{output_text};
    if (output) bases.push_back(*output);
    for (const InventoryItem& item : inventory.items) {
      if (item.file_hash != hash || item.deleted || !unplugged_drive(item.path)) continue;
      for (const fs::path& base : bases)
        if (is_within_lexically(item.path, base) && item.path != base)
          return FolderOutcome{name_of(base / *item.path.lexically_relative(base).begin()), false,
                               kDriveAwayNote};
    }
    return std::nullopt;
  };
  if (!output) return on_a_drive_away().value_or(stay(output_text / wanted));
  // A gone path is matched by its text, case aside: a deleted "Talk" of another video
  // would follow the folder "talk" and claim it.
  std::set<std::string> live;
  for (const InventoryItem& item : inventory.items)
    if (item.file_hash == hash || !item.deleted) live.insert(item.path.string());
  for (const InventoryItem& item : inventory.items)
    if (item.file_hash != hash && item.deleted && !live.contains(item.path.string()))
      naming.others_deleted.insert(item.path.string());
  // A folder reached under two spellings of its name, on a drive that folds case, is one folder.
  std::set<fs::path> folders;
  for (const InventoryItem& item : inventory.items)
    if (item.file_hash == hash)
      if (auto folder = project_folder_of(item.path, item.is_folder, *output))
        if (std::none_of(folders.begin(), folders.end(), [&](const fs::path& known) {
              return part_below(*folder, known) == fs::path(".");
            }))
          folders.insert(*folder);
  const auto taken = taken_by_other_runs(hash, output_text, *output);
  if (folders.empty()) {
    if (auto kept = on_a_drive_away()) return *kept;
    FolderOutcome outcome = stay(find_free_folder_name(*output, wanted, std::nullopt, taken));
    if (made_elsewhere(hash, *output)) outcome.note = kOutsideNote;
    return outcome;
  }
  if (folders.size() > 1) return {name_of(last_written(folders)), false, kSpreadNote};
  const fs::path old_folder = *folders.begin();
  if (name_of(old_folder) == wanted) return {name_of(old_folder), false, std::nullopt};
  // The folder as it is now, opened without following a link and held: only it moves, and
  // only when it is the user's own and no other account can change what is in it.
  std::optional<Place> held = open_place(old_folder);
  struct stat looked_at {};
  if (!held || ::fstat(held->fd.get(), &looked_at) != 0)
    return {name_of(old_folder), false, kNotRenamedNote};
  if (!closed(*held)) return {name_of(old_folder), false, kNotOwnNote};
  auto stays = [&](const char* note) {
    return FolderOutcome{name_of(find_free_folder_name(*output, wanted, std::nullopt, taken)),
                         false, note};
  };
  for (const InventoryItem& item : inventory.items)
    if (item.file_hash != hash && !item.deleted && lies_in(item.path, old_folder))
      return stays(kSharedNote);
  for (const fs::path& source : inventory.sources)
    if (lies_in(source, old_folder)) return stays(kSourceNote);
  return move_folder(old_folder, identity_of(looked_at),
                     find_free_folder_name(*output, wanted, old_folder, taken), naming,
                     before_move);
}

constexpr const char* kCutBusy =
    "Couldn't rename it while Tovu is making something. Try again when it's done.";

// One rename within opened folders; `from` and `to` are the paths the journal and the
// stored paths name.
struct Move {
  fs::path from;
  fs::path to;
  int from_folder = -1;
  std::string from_name;
  int to_folder = -1;
  std::string to_name;
};

// A rename of `from` to `to` inside the opened place.
Move move_in(const Place& place, const std::string& from, const std::string& to) {
  return {place.path / from, place.path / to, place.fd.get(), from, place.fd.get(), to};
}

// Runs the moves in order; on a failure undoes the done ones in reverse and gives the error.
std::optional<std::error_code> run_moves(const std::vector<Move>& moves, size_t& done) {
  for (done = 0; done < moves.size(); ++done) {
    const Move& move = moves[done];
    if (int error = move_entry(move.from_folder, move.from_name, move.to_folder, move.to_name)) {
      std::error_code ec(error, std::system_category());
      std::fprintf(stderr, "could not rename %s to %s: %s\n", text_of(move.from).c_str(),
                   text_of(move.to).c_str(), ec.message().c_str());
      return ec;
    }
  }
  return std::nullopt;
}

void undo_moves(const std::vector<Move>& moves, size_t done) {
  while (done > 0) {
    const Move& move = moves[--done];
    if (int error = move_entry(move.to_folder, move.to_name, move.from_folder, move.from_name))
      std::fprintf(stderr, "could not put %s back: %s\n", text_of(move.from).c_str(),
                   std::system_category().message(error).c_str());
  }
}

// The journal, then the moves, then the clips files, then the database in one transaction;
// every step undone when a later one fails, and the journal removed once all is done or
// undone. `failed` turns a move's error into the sentence.
void move_with_stored_paths(const EngineDb& db, const std::string& hash,
                            const std::vector<Move>& moves, const PathRewrites& rewrites,
                            std::string (*failed)(const std::error_code&),
                            const std::function<void()>& before_moves,
                            const std::function<bool(bool moved)>& in_place) {
  RenameJournal journal{hash, {}, rewrites, std::nullopt};
  for (const Move& move : moves) journal.moves.push_back({text_of(move.from), text_of(move.to)});
  if (auto failure = write_rename_journal(journal))
    throw CommandError("Couldn't rename it. (" + *failure + ")");
  if (before_moves) before_moves();
  // The folders must still be where the stored paths say, before the moves and after them:
  // one moved away meanwhile, or swapped for a link, fails the rename and nothing stays moved.
  const std::error_code changed(ESTALE, std::system_category());
  if (!in_place(false)) {
    drop_journal(hash);
    throw CommandError(failed(changed));
  }
  size_t done = 0;
  std::optional<std::error_code> ec = run_moves(moves, done);
  if (!ec && !in_place(true)) ec = changed;
  if (ec) {
    undo_moves(moves, done);
    drop_journal(hash);
    throw CommandError(failed(*ec));
  }
  SavedClipLists saved;
  try {
    saved = rewrite_clip_lists(clip_list_folders(), rewrites);
  } catch (const CommandError&) {
    undo_moves(moves, done);
    drop_journal(hash);
    throw;
  }
  if (auto error = rewrite_paths_in_database(db, rewrites)) {
    put_back_clip_lists(saved, rewrites);
    undo_moves(moves, done);
    drop_journal(hash);
    throw CommandError("Couldn't rename it. (" + *error + ")");
  }
  drop_journal(hash);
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

}  // namespace

namespace {

// The project's rename lock, waited for; `waited` tells whether someone else held it first (a
// deletion among them).
std::optional<FileLock> lock_renames_noting_wait(const std::string& hash, bool& waited,
                                                 std::string& error) {
  if (std::optional<FileLock> lock = lock_project_renames(hash, false, error)) return lock;
  waited = error.empty();
  if (!waited) return std::nullopt;
  return lock_project_renames(hash, true, error);
}

}  // namespace

std::string rename_cut(RunState& run_state, const std::string& hash, const std::string& name,
                       std::optional<int64_t> run_id,
                       const std::function<void()>& before_moves) {
  if (!is_file_hash(hash)) throw CommandError("There is no run to rename.");
  // Taken before the run state, as every rename does: one rename of a project at a time, in
  // any process.
  std::string lock_error;
  bool waited = false;
  std::optional<FileLock> lock = lock_renames_noting_wait(hash, waited, lock_error);
  if (!lock) throw CommandError("Couldn't rename it. (" + lock_error + ")");
  // A deletion waited for leaves nothing to rename; one made before the rename was asked is
  // no reason to refuse it.
  if (waited && project_deleted(hash)) throw CommandError(kProjectDeleted);
  // No engine job starts while the files move; the run state itself is not kept locked, so a
  // cancel or the exit is answered meanwhile.
  std::optional<RunState::Hold> hold = run_state.hold_jobs();
  if (!hold) throw CommandError(kCutBusy);
  // Held to the end: a job of another process waits for it before it reads the folder. A job
  // of any process making things in the project's folder keeps it as it is.
  std::optional<FileLock> claim = claim_project_folder(hash, lock_error);
  if (!claim && lock_error.empty()) throw CommandError(kCutBusy);
  if (!claim) throw CommandError("Couldn't rename it. (" + lock_error + ")");
  std::optional<std::string> base = folder_safe_name(name);
  if (!base) throw CommandError("That name cannot be used for a folder.");
  if (!settle_interrupted_rename(hash))
    throw CommandError("Couldn't rename it: an earlier rename of it could not be finished.");
  AppDb opened = open_app_db();
  if (auto* failure = std::get_if<std::string>(&opened)) throw CommandError(*failure);
  auto* db = std::get_if<EngineDb>(&opened);
  if (!db) throw CommandError(cuts::kNothingMadeYet);
  int64_t id = 0;
  std::optional<std::string> cut_text, folder_text;
  try {
    sql::Statement st = db->prepare(
        "SELECT id, cut_path, output_dir FROM runs WHERE file_hash = ?1 AND (?2 IS NULL OR "
        "id = ?2) AND (?2 IS NOT NULL OR id > ?3) ORDER BY id DESC LIMIT 1");
    st.bind(1, hash).bind(2, run_id).bind(3, forgotten_runs_mark(hash));
    if (!st.step()) throw CommandError("There is no run to rename.");
    id = st.int64(0);
    cut_text = st.opt_text(1);
    folder_text = st.opt_text(2);
  } catch (const sql::Error& e) {
    throw CommandError(e.what());
  }
  if (!cut_text) throw CommandError("That run did not produce a video to rename.");
  const fs::path parent = fs::path(*cut_text).parent_path();
  bool separate = !folder_text || folder_text->empty();
  if (!separate) {
    auto a = resolved_path(parent), b = resolved_path(*folder_text);
    separate = a && b ? *a != *b
                      : parent.lexically_normal() != fs::path(*folder_text).lexically_normal();
  }
  try {
    return parent.filename() == "Highlight cut" && separate
               ? rename_in_project(*db, hash, id, *cut_text, *base, before_moves)
               : rename_in_run_folder(*db, hash, *cut_text, folder_text, *base, before_moves);
  } catch (const sql::Error& e) {
    throw CommandError(e.what());
  }
}

namespace {

// The name a rename stores for what was typed (empty for the default name), the folder name it
// wants, none when the name can't be a folder's, and the project's default name.
struct Naming {
  std::string stored;
  std::optional<std::string> wanted;
  std::string default_name;
};
// The name typed as it is shown and stored: control characters and runs of spaces made one
// space, at most kDisplayNameLimit characters, no spaces at its ends.
std::string display_of(const std::string& name) {
  return trim(collapse_white_space(clean_display_name(name), kDisplayNameLimit));
}

Naming naming_of(const std::string& hash, const std::string& name) {
  const std::vector<LibraryEntry> list = library();
  const LibraryEntry* entry = nullptr;
  for (const LibraryEntry& e : list)
    if (e.file_hash == hash) entry = &e;
  Naming naming{"", std::nullopt, entry ? entry->file_name : ""};
  const std::string display = display_of(name);
  if (!display.empty() && (!entry || display != naming.default_name)) {
    naming.stored = display;
    naming.wanted = folder_safe_name(naming.stored);
  } else if (entry) {
    bool reel = entry->clips > 0;
    naming.wanted =
        folder_safe_name(reel ? naming.default_name : without_extension(naming.default_name));
  }
  return naming;
}

}  // namespace

RenameOutcome rename_project(RunState& run_state, const std::string& hash,
                             const std::string& name,
                             const std::function<void()>& before_move) {
  if (!is_known_project(hash)) throw CommandError(kUnknownProject);
  // Taken before the run state, as every rename does: one rename of a project at a time, in
  // any process. Without it the folder stays where it is.
  std::string lock_error;
  bool waited = false;
  std::optional<FileLock> lock = lock_renames_noting_wait(hash, waited, lock_error);
  if (!lock) std::fprintf(stderr, "could not lock the project's renames: %s\n", lock_error.c_str());
  // A deletion waited for leaves nothing to rename, not its name either; one made before the
  // rename was asked is no reason to refuse it.
  if (waited && project_deleted(hash)) throw CommandError(kProjectDeleted);
  const auto [stored, wanted, default_name] = naming_of(hash, name);

  // Loaded strictly before anything moves: a settings file that cannot be read fails the
  // rename while the folder is still where it was.
  load_settings_strict();

  // Where the folder step does not run, the recorded folder stays what it was.
  FolderOutcome outcome{"", false, kBusyNote};
  bool keeps_previous = true;
  // Held until the settings name the folder: a job of another process waits for it before it
  // reads which folder is the project's.
  std::optional<FileLock> claim;
  // No engine job starts while the folder moves; the run state itself is not kept locked, so
  // a cancel or the exit is answered meanwhile.
  if (std::optional<RunState::Hold> hold = run_state.hold_jobs()) {
    [&] {
      // A job of any process making things in the project's folder keeps it as it is.
      if (lock) {
        if (auto claimed = claim_project_folder(hash, lock_error))
          claim.emplace(std::move(*claimed));
        else if (lock_error.empty())
          return;
      }
      // An interrupted rename is settled first, so that the folder starts from where it is.
      if (!claim || !settle_interrupted_rename(hash)) {
        outcome.note = kNotRenamedNote;
      } else if (!wanted) {
        outcome.note =
            stored.empty() ? std::nullopt : std::optional<std::string>(kNoFolderNameNote);
      } else {
        outcome = place_project_folder(hash, stored, *wanted, before_move);
        keeps_previous = false;
      }
    }();
  }
  if (keeps_previous) {
    std::map<std::string, ProjectName> named = load_project_names();
    if (auto it = named.find(hash); it != named.end()) outcome.folder = it->second.folder;
  }

  change_settings([&](Settings& settings) {
    record_project_name(settings.project_names, hash, stored, outcome.folder, wanted);
  });
  // The settings name the new folder: the rename is complete.
  if (outcome.moved) drop_journal(hash);
  return {stored.empty() ? default_name : stored, outcome.moved, outcome.note};
}

void bring_folder_to_its_name(RunState& run_state, const std::string& hash) {
  if (!is_file_hash(hash)) return;
  const std::map<std::string, ProjectName> named = load_project_names();
  const auto recorded = named.find(hash);
  if (recorded == named.end() || recorded->second.folder.empty()) return;
  try {
    // A name stored is never the project's default (that is stored as none), so only the default
    // needs the library read: every run of a renamed project starts without it.
    const std::string& name = recorded->second.name;
    const std::string display = display_of(name);
    const std::optional<std::string> wanted =
        display.empty() ? naming_of(hash, name).wanted : folder_safe_name(display);
    if (!wanted || *wanted == recorded->second.folder) return;
    // Only a folder that is there now, and that a rename would give another name: one numbered
    // beside another folder of the name stays as it is.
    const std::optional<fs::path> output = resolved_path(resolve_output_dir());
    if (!output) return;
    const std::optional<fs::path> folder = resolved_path(*output / recorded->second.folder);
    std::error_code ec;
    if (!folder || !fs::is_directory(fs::symlink_status(*folder, ec))) return;
    if (find_free_folder_name(*output, *wanted, folder) == *output / recorded->second.folder)
      return;
    rename_project(run_state, hash, recorded->second.name);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "could not give a project's folder its name: %s\n", e.what());
  }
}

}  // namespace tovu::library
