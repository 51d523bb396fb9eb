#include "library/renaming.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <system_error>

#include "command/command.hpp"
#include "command/run_state.hpp"
#include "cuts/cut_rules.hpp"
#include "folders/app_db.hpp"
#include "lib/files.hpp"
#include "lib/paths.hpp"
#include "lib/text.hpp"
#include "library/deletion.hpp"
#include "library/forgotten.hpp"
#include "library/interrupted_renames.hpp"
#include "library/inventory.hpp"
#include "library/library.hpp"
#include "library/stored_paths.hpp"
#include "naming/folder_name.hpp"
#include "naming/project_names.hpp"
#include "naming/rename_journal.hpp"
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
  return resolved && is_within_lexically(*resolved, folder);
}

void rename_back(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) {
    std::fprintf(stderr, "could not put %s back: %s\n", text_of(to).c_str(),
                 ec.message().c_str());
  }
}

// What a project's rename records in its journal besides the moves: the stored display name
// and the folder name that needs no record while it is empty.
struct ProjectNaming {
  std::string file_hash;
  std::string name;
  std::string wanted;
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
FolderOutcome move_folder(const fs::path& old_folder, const fs::path& new_folder,
                          const ProjectNaming& naming) {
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
    if (auto moved = rebase_stored_path(stored, old_folder, stored_form)) rewrites[stored] = *moved;

  RenameJournal journal{naming.file_hash,
                        {{text_of(old_folder), text_of(new_folder)}},
                        rewrites,
                        JournalProjectName{naming.name, naming.wanted}};
  if (auto failure = write_rename_journal(journal)) {
    std::fprintf(stderr, "could not write the rename journal: %s\n", failure->c_str());
    return kept;
  }
  std::error_code ec;
  fs::rename(old_folder, new_folder, ec);
  if (ec) {
    std::fprintf(stderr, "could not rename %s to %s: %s\n", text_of(old_folder).c_str(),
                 text_of(new_folder).c_str(), ec.message().c_str());
    drop_journal(naming.file_hash);
    return {name_of(old_folder), false, kOpenNote};
  }
  SavedClipLists saved;
  try {
    saved = rewrite_clip_lists(clip_list_folders(), rewrites);
  } catch (const CommandError& e) {
    std::fprintf(stderr, "could not update the clip lists: %s\n", e.what());
    rename_back(new_folder, old_folder);
    drop_journal(naming.file_hash);
    return kept;
  }
  if (db) {
    if (auto error = rewrite_paths_in_database(*db, rewrites)) {
      std::fprintf(stderr, "could not update the database: %s\n", error->c_str());
      put_back_clip_lists(saved);
      rename_back(new_folder, old_folder);
      drop_journal(naming.file_hash);
      return kept;
    }
  }
  return {name_of(new_folder), true, std::nullopt};
}

// Where the project's things are, and whether and where its folder moves.
FolderOutcome place_project_folder(const std::string& hash, const std::string& stored,
                                   const std::string& wanted) {
  const ProjectNaming naming{hash, stored, wanted};
  const fs::path output_text = resolve_output_dir();
  std::optional<fs::path> output = resolved_path(output_text);
  auto stay = [&](const fs::path& target) {
    return FolderOutcome{stored.empty() ? wanted : name_of(target), false, std::nullopt};
  };
  if (!output) return stay(output_text / wanted);
  ProjectInventory inventory = inventory_project_files();
  std::set<fs::path> folders;
  for (const InventoryItem& item : inventory.items)
    if (item.file_hash == hash)
      if (auto folder = project_folder_of(item.path, item.is_folder, *output))
        folders.insert(*folder);
  if (folders.empty()) return stay(find_free_folder_name(*output, wanted, std::nullopt));
  if (folders.size() > 1) return {name_of(last_written(folders)), false, kSpreadNote};
  const fs::path old_folder = *folders.begin();
  if (name_of(old_folder) == wanted) return {name_of(old_folder), false, std::nullopt};
  auto stays = [&](const char* note) {
    return FolderOutcome{name_of(find_free_folder_name(*output, wanted, std::nullopt)), false,
                         note};
  };
  for (const InventoryItem& item : inventory.items)
    if (item.file_hash != hash && lies_in(item.path, old_folder)) return stays(kSharedNote);
  for (const fs::path& source : inventory.sources)
    if (lies_in(source, old_folder)) return stays(kSourceNote);
  return move_folder(old_folder, find_free_folder_name(*output, wanted, old_folder), naming);
}

constexpr const char* kCutBusy =
    "Couldn't rename it while Tovu is making something. Try again when it's done.";

struct Move {
  fs::path from;
  fs::path to;
};

// Runs the moves in order; on a failure undoes the done ones in reverse and gives the error.
std::optional<std::error_code> run_moves(const std::vector<Move>& moves, size_t& done) {
  for (done = 0; done < moves.size(); ++done) {
    std::error_code ec;
    fs::rename(moves[done].from, moves[done].to, ec);
    if (ec) {
      std::fprintf(stderr, "could not rename %s to %s: %s\n", text_of(moves[done].from).c_str(),
                   text_of(moves[done].to).c_str(), ec.message().c_str());
      return ec;
    }
  }
  return std::nullopt;
}

void undo_moves(const std::vector<Move>& moves, size_t done) {
  while (done > 0) {
    --done;
    std::error_code ec;
    fs::rename(moves[done].to, moves[done].from, ec);
    if (ec)
      std::fprintf(stderr, "could not put %s back: %s\n", text_of(moves[done].from).c_str(),
                   ec.message().c_str());
  }
}

// The journal, then the moves, then the clips files, then the database in one transaction;
// every step undone when a later one fails, and the journal removed once all is done or
// undone. `failed` turns a move's error into the sentence.
void move_with_stored_paths(const EngineDb& db, const std::string& hash,
                            const std::vector<Move>& moves, const PathRewrites& rewrites,
                            std::string (*failed)(const std::error_code&)) {
  RenameJournal journal{hash, {}, rewrites, std::nullopt};
  for (const Move& move : moves) journal.moves.push_back({text_of(move.from), text_of(move.to)});
  if (auto failure = write_rename_journal(journal))
    throw CommandError("Couldn't rename it. (" + *failure + ")");
  size_t done = 0;
  if (auto ec = run_moves(moves, done)) {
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
    put_back_clip_lists(saved);
    undo_moves(moves, done);
    drop_journal(hash);
    throw CommandError("Couldn't rename it. (" + *error + ")");
  }
  drop_journal(hash);
}

std::string project_move_failure(const std::error_code& ec) {
  if (ec == std::errc::device_or_resource_busy || ec == std::errc::text_file_busy)
    return "Couldn't rename it: something has the video open. Pause it and try again.";
  return "Couldn't rename it. (" + ec.message() + ")";
}

std::string run_folder_move_failure(const std::error_code& ec) {
  return "The rename did not work. (" + ec.message() + ")";
}

std::string lower(std::string text) {
  return ascii_lower(text);
}

bool starts_with(const std::string& text, const std::string& head) {
  return text.size() >= head.size() && text.compare(0, head.size(), head) == 0;
}

bool same_file(const fs::path& a, const fs::path& b) {
  return resolved_path(a) == resolved_path(b);
}

std::string rename_in_project(const EngineDb& db, const std::string& hash, int64_t run,
                              const std::string& cut_text, const std::string& base) {
  std::vector<std::string> still_texts;
  {
    sql::Statement st =
        db.prepare("SELECT output_path FROM stills WHERE run_id = ?1 AND output_path IS NOT NULL");
    st.bind(1, run);
    while (st.step()) still_texts.push_back(st.text(0));
  }
  const fs::path cut(cut_text);
  const fs::path highlight = cut.parent_path();
  const std::string stem = text_of(cut.stem());
  if (highlight.empty() || stem.empty()) throw CommandError("That highlight can't be renamed.");
  if (!is_file(cut)) throw CommandError(cut_text + " is no longer there.");
  if (stem == base) return cut_text;

  const fs::path stills = highlight.parent_path() / "Stills";
  std::vector<std::string> taken = folder_entry_names(highlight);
  for (std::string& name : folder_entry_names(stills)) taken.push_back(std::move(name));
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

  const std::string cut_name = text_of(cut.filename());
  std::vector<Move> moves{{cut, highlight / (chosen + cut_name.substr(stem.size()))}};
  std::vector<std::string> names = folder_entry_names(highlight);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names)
    if (name != cut_name && starts_with(name, stem + "."))
      moves.push_back({highlight / name, highlight / (chosen + name.substr(stem.size()))});
  std::set<std::string> run_stills;
  std::optional<fs::path> stills_resolved = resolved_path(stills);
  for (const std::string& text : still_texts) {
    fs::path still(text);
    if (stills_resolved && resolved_path(still.parent_path()) == stills_resolved)
      run_stills.insert(text_of(still.filename()));
  }
  names = folder_entry_names(stills);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string head = stem + "_still";
    bool numbered = starts_with(name, head) && name.size() > head.size() &&
                    name[head.size()] >= '0' && name[head.size()] <= '9';
    if (numbered || (starts_with(name, head) && run_stills.count(name)))
      moves.push_back({stills / name, stills / (chosen + name.substr(stem.size()))});
  }
  for (const Move& move : moves) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(move.to, ec)) && !same_file(move.from, move.to))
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
  move_with_stored_paths(db, hash, moves, rewrites, project_move_failure);
  auto rewritten = rewrites.find(cut_text);
  return rewritten == rewrites.end() ? cut_text : rewritten->second;
}

// A cut lying directly in its run's own folder: the folder takes the name and the cut becomes
// "{name}.{extension}" in it. A name already taken there is refused, and every stored path
// under the folder follows it like a project folder's.
std::string rename_in_run_folder(const EngineDb& db, const std::string& hash,
                                 const std::string& cut_text,
                                 const std::optional<std::string>& folder_text,
                                 const std::string& base) {
  if (!folder_text || folder_text->empty())
    throw CommandError("That run did not produce a video to rename.");
  const fs::path folder(*folder_text);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) throw CommandError(*folder_text + " is no longer there.");
  if (!folder.has_parent_path() || folder.parent_path() == folder || folder.filename().empty())
    throw CommandError("That folder cannot be renamed.");
  fs::path new_folder = folder.parent_path() / base;
  for (int n = 2; fs::exists(new_folder, ec) && new_folder != folder; ++n)
    new_folder = folder.parent_path() / (base + " (" + std::to_string(n) + ")");
  const fs::path cut(cut_text);
  if (cut.filename().empty()) throw CommandError("That cut cannot be renamed.");
  std::string extension = text_of(cut.extension());
  const fs::path new_cut =
      new_folder /
      (base + "." +
       default_extension(extension.empty() ? std::nullopt : std::optional(extension.substr(1))));
  std::vector<Move> moves;
  if (new_folder != folder) moves.push_back({folder, new_folder});
  const fs::path moved_cut = new_folder / cut.filename();
  const bool cut_inside = is_file(folder / cut.filename());
  if (cut_inside && moved_cut != new_cut) {
    if (fs::exists(fs::symlink_status(folder / new_cut.filename(), ec)))
      throw CommandError(text_of(new_cut) + " is already there.");
    moves.push_back({moved_cut, new_cut});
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
  move_with_stored_paths(db, hash, moves, rewrites, run_folder_move_failure);
  return text_of(new_cut);
}

}  // namespace

std::string rename_cut(RunState& run_state, const std::string& hash, const std::string& name,
                       std::optional<int64_t> run_id) {
  if (!is_file_hash(hash)) throw CommandError("There is no run to rename.");
  // Taken before the run state, as every rename does: one rename of a project at a time, in
  // any process.
  std::string lock_error;
  std::optional<FileLock> lock = lock_project_renames(hash, true, lock_error);
  if (!lock) throw CommandError("Couldn't rename it. (" + lock_error + ")");
  std::optional<std::string> answer;
  std::optional<std::string> error;
  auto ran = run_state.with_slot([&](RunState::Slot& slot) {
    if (slot && !slot->yieldable && !slot->background) return false;
    try {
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
        answer = parent.filename() == "Highlight cut" && separate
                     ? rename_in_project(*db, hash, id, *cut_text, *base)
                     : rename_in_run_folder(*db, hash, *cut_text, folder_text, *base);
      } catch (const sql::Error& e) {
        throw CommandError(e.what());
      }
    } catch (const CommandError& e) {
      error = e.what();
    }
    return true;
  });
  if (!ran || !*ran) throw CommandError(kCutBusy);
  if (error) throw CommandError(*error);
  return *answer;
}

RenameOutcome rename_project(RunState& run_state, const std::string& hash,
                             const std::string& name) {
  if (!is_known_project(hash)) throw CommandError(kUnknownProject);
  // Taken before the run state, as every rename does: one rename of a project at a time, in
  // any process. Without it the folder stays where it is.
  std::string lock_error;
  std::optional<FileLock> lock = lock_project_renames(hash, true, lock_error);
  if (!lock) std::fprintf(stderr, "could not lock the project's renames: %s\n", lock_error.c_str());
  const std::vector<LibraryEntry> list = library();
  const LibraryEntry* entry = nullptr;
  for (const LibraryEntry& e : list)
    if (e.file_hash == hash) entry = &e;
  const std::string default_name = entry ? entry->file_name : "";

  const std::string display =
      trim(collapse_white_space(clean_display_name(name), kDisplayNameLimit));
  std::string stored;
  std::optional<std::string> wanted;
  if (!display.empty() && (!entry || display != default_name)) {
    stored = display;
    wanted = folder_safe_name(stored);
  } else if (entry) {
    bool reel = entry->clips > 0;
    wanted = folder_safe_name(reel ? default_name : without_extension(default_name));
  }

  // Loaded strictly before anything moves: a settings file that cannot be read fails the
  // rename while the folder is still where it was.
  load_settings_strict();

  // Where the folder step does not run, the recorded folder stays what it was.
  FolderOutcome outcome{"", false, kBusyNote};
  bool keeps_previous = true;
  run_state.with_slot([&](RunState::Slot& slot) {
    if (slot && !slot->yieldable && !slot->background) return false;
    // An interrupted rename is settled first, so that the folder starts from where it is.
    if (!lock || !settle_interrupted_rename(hash)) {
      outcome.note = kNotRenamedNote;
    } else if (!wanted) {
      outcome.note = stored.empty() ? std::nullopt : std::optional<std::string>(kNoFolderNameNote);
    } else {
      outcome = place_project_folder(hash, stored, *wanted);
      keeps_previous = false;
    }
    return true;
  });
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

}  // namespace tovu::library
