#include "library/stored_paths.hpp"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <system_error>

#include "clips/clips_file.hpp"
#include "command/command.hpp"
#include "folders/app_db.hpp"
#include "lib/files.hpp"
#include "lib/same_entry.hpp"
#include "lib/unique_fd.hpp"
#include "lib/json_fields.hpp"
#include "lib/paths.hpp"
#include "lib/text.hpp"
#include "lib/unicode.hpp"
#include "naming/project_names.hpp"

namespace tovu::library {
namespace {

namespace fs = std::filesystem;

struct StoredColumn {
  const char* table;
  const char* column;
};
constexpr std::array<StoredColumn, 3> kStoredColumns = {
    {{"runs", "cut_path"}, {"runs", "output_dir"}, {"stills", "output_path"}}};

// The text with "\\" taken as a separator, before it is compared when a stored path no longer
// resolves.
std::string with_slashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// Each string value of the document, member names left out.
template <typename Visit>
void each_string(Json& value, Visit&& visit) {
  if (value.is_string()) {
    visit(value);
  } else if (value.is_array() || value.is_object()) {
    for (Json& child : value) each_string(child, visit);
  }
}

// The JSON documents of the clips folders, in order, with their paths and bytes and whether
// some object in them repeats a key; `use` answers false to stop.
template <typename Use>
void each_clip_list(const std::vector<fs::path>& folders, Use&& use) {
  for (const fs::path& folder : folders) {
    std::vector<std::string> names = folder_entry_names(folder);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      fs::path path = folder / name;
      if (path.extension() != ".json") continue;
      std::optional<std::string> bytes = read_file_text(path);
      if (!bytes) continue;
      ParsedJson parsed = parse_json(*bytes);
      if (!parsed.ok) continue;
      if (!use(path, *bytes, parsed.root, !parsed.repeated.empty())) return;
    }
  }
}

// Every string value of the document that is exactly a key becomes its value; whether one did.
bool rewrite_strings(Json& document, const PathRewrites& rewrites) {
  bool changed = false;
  each_string(document, [&](Json& text) {
    auto found = rewrites.find(text.get_ref<const std::string&>());
    if (found == rewrites.end()) return;
    text = found->second;
    changed = true;
  });
  return changed;
}

struct ClipListRewrite {
  std::optional<SavedClipList> written;  // none: nothing in the file to change
  std::optional<std::string> failure;    // the system's description
};

// One clips file rewritten while its advisory lock is held: read under the lock, so that what
// another process wrote before is what changes, and written before the lock is let go. A file
// gone or unreadable by then, or one that repeats a key (written back, the others would be
// lost), is left as it is. With `undo`, a file that still holds exactly what that rewrite wrote
// gets its bytes from before it back.
ClipListRewrite rewrite_clip_list(const fs::path& path, const PathRewrites& rewrites,
                                  const SavedClipList* undo = nullptr) {
  // The file's own lock in this process, then its lock shared with other processes.
  ClipListLock guard(path);
  std::string lock_error;
  auto file_lock = FileLock::acquire(lock_path_for(path), lock_error);
  if (!file_lock) return {std::nullopt, lock_error};
  std::optional<std::string> bytes = read_file_text(path);
  if (!bytes) return {};
  std::string text;
  if (undo && *bytes == undo->written) {
    text = undo->before;
  } else {
    ParsedJson parsed = parse_json(*bytes);
    if (!parsed.ok || !parsed.repeated.empty() || !rewrite_strings(parsed.root, rewrites))
      return {};
    text = clip_list_text(parsed.root);
  }
  if (auto failure = write_clip_list_bytes(path, text)) return {std::nullopt, failure};
  return {SavedClipList{path, std::move(*bytes), std::move(text)}, std::nullopt};
}

std::string clip_lists_failure(const std::string& error) {
  return "Tovu couldn't update its list of clips. (" + error + ")";
}

}  // namespace

std::vector<fs::path> clip_list_folders() {
  return {archived_clips_folder(), clips_folder()};
}

std::vector<std::string> folder_entry_names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  return names;
}

std::set<std::string> find_paths_in_clip_lists(const std::vector<fs::path>& folders,
                                               const std::string& needle) {
  std::set<std::string> found;
  const std::string lower_needle = fold_case(needle);
  each_clip_list(folders, [&](const fs::path&, const std::string&, Json& document, bool) {
    each_string(document, [&](Json& text) {
      const std::string& value = text.get_ref<const std::string&>();
      if (fold_case(value).find(lower_needle) != std::string::npos) found.insert(value);
    });
    return true;
  });
  return found;
}

PathRewrites reversed(const PathRewrites& rewrites) {
  PathRewrites back;
  for (const auto& [from, to] : rewrites) back.emplace(to, from);
  return back;
}

SavedClipLists rewrite_clip_lists(const std::vector<fs::path>& folders,
                                  const PathRewrites& rewrites) {
  SavedClipLists saved;
  std::optional<std::string> failure;
  each_clip_list(folders, [&](const fs::path& path, const std::string&, Json& document,
                              bool repeats_keys) {
    // Only a file that names a rewritten path is locked, read again and written.
    if (repeats_keys || !rewrite_strings(document, rewrites)) return true;
    ClipListRewrite done = rewrite_clip_list(path, rewrites);
    if (done.failure) {
      failure = std::move(done.failure);
      return false;
    }
    if (done.written) saved.push_back(std::move(*done.written));
    return true;
  });
  if (failure) {
    put_back_clip_lists(saved, rewrites);
    throw CommandError(clip_lists_failure(*failure));
  }
  return saved;
}

void put_back_clip_lists(const SavedClipLists& saved, const PathRewrites& rewrites) {
  const PathRewrites back = reversed(rewrites);
  for (const SavedClipList& file : saved) {
    ClipListRewrite undone = rewrite_clip_list(file.path, back, &file);
    if (undone.failure)
      std::fprintf(stderr, "could not put %s back: %s\n", utf8_lossy(file.path.native()).c_str(),
                   clip_lists_failure(*undone.failure).c_str());
  }
}

std::optional<fs::path> project_folder_of(const fs::path& item, bool is_folder,
                                          const fs::path& output) {
  std::optional<fs::path> resolved = resolved_path(item);
  std::error_code exists_ec;
  if (!resolved || !fs::exists(*resolved, exists_ec) || !is_within_lexically(*resolved, output))
    return std::nullopt;
  std::vector<std::string> parts;
  for (const fs::path& part : resolved->lexically_relative(output))
    if (!part.empty() && part != ".") parts.push_back(part.string());
  if (parts.empty()) return std::nullopt;
  fs::path candidate = output / parts[0];
  if (!is_folder)
    return parts.size() >= 3 && is_project_subfolder_name(utf8_lossy(parts[1]))
               ? std::optional(candidate)
               : std::nullopt;
  if (parts.size() != 1) return std::nullopt;
  std::error_code ec;
  for (fs::directory_iterator it(candidate, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (it->is_directory(type_ec) && !it->is_symlink(type_ec) &&
        is_project_subfolder_name(utf8_lossy(it->path().filename().native())))
      return candidate;
  }
  return std::nullopt;
}

std::optional<fs::path> part_below(const fs::path& resolved, const fs::path& folder) {
  const std::vector<fs::path> inner = components(resolved), outer = components(folder);
  if (outer.empty() || outer.size() > inner.size()) return std::nullopt;
  fs::path head, rest;
  for (size_t i = 0; i < inner.size(); ++i) (i < outer.size() ? head : rest) /= inner[i];
  if (!std::equal(outer.begin(), outer.end(), inner.begin())) {
    // Another spelling of the folder's own name is the folder itself only where its drive folds
    // case, as the same entry there.
    const std::string name = inner[outer.size() - 1].string();
    const std::string wanted = outer.back().string();
    if (!std::equal(outer.begin(), outer.end() - 1, inner.begin()) ||
        fold_case(name) != fold_case(wanted))
      return std::nullopt;
    UniqueFd parent(::open(head.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent || !(same_entry(parent.get(), name, parent.get(), wanted) ||
                     same_entry(parent.get(), wanted, parent.get(), name)))
      return std::nullopt;
  }
  return rest.empty() ? fs::path(".") : rest;
}

std::optional<std::string> rebase_stored_path(const std::string& stored, const fs::path& old_folder,
                                              const fs::path& new_folder) {
  if (!is_absolute_path(stored)) return std::nullopt;
  fs::path moved;
  std::error_code ec;
  if (std::optional<fs::path> resolved = resolved_path(stored);
      resolved && fs::exists(*resolved, ec)) {
    std::optional<fs::path> rest = part_below(*resolved, old_folder);
    if (!rest) return std::nullopt;
    moved = *rest == "." ? new_folder : new_folder / *rest;
  } else {
    // Compared as text up to as many separators as the old folder has; on a drive that folds
    // case by the one case fold names are compared by: the folder "Über" is the gone "ÜBER/…"
    // too.
    std::string folder = with_slashes(utf8_lossy(old_folder.native()));
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    const std::string text = with_slashes(stored);
    const size_t separators = std::count(folder.begin(), folder.end(), '/') + 1;
    size_t head = std::string::npos;  // where the separator after the folder's part is
    for (size_t i = 0, seen = 0; i < text.size() && head == std::string::npos; ++i)
      if (text[i] == '/' && ++seen == separators) head = i;
    // Another spelling is the folder only on a drive that folds case, where it reaches the
    // folder itself; on one that keeps case apart "talk" is another folder than "Talk".
    const std::string spelt = text.substr(0, head);
    if (!spells_folder(spelt, folder)) return std::nullopt;
    if (head == std::string::npos)
      moved = new_folder;
    else if (head + 1 < text.size())
      moved = new_folder / stored.substr(head + 1);
    else
      return std::nullopt;
  }
  return utf8_lossy(moved.native());
}

std::set<std::string> find_paths_in_database(const EngineDb& db, const std::string& needle) {
  std::set<std::string> found;
  // Compared by the one case fold, as the clips files are: SQL's lower() sets aside the case of
  // ASCII letters alone, and "/out/ÜBER/…" would not be a candidate of "Über".
  const std::string folded_needle = fold_case(needle);
  for (const StoredColumn& c : kStoredColumns) {
    if (!db.has_table(c.table)) continue;
    try {
      sql::Statement st = db.prepare(std::string("SELECT DISTINCT ") + c.column + " FROM " +
                                     c.table + " WHERE " + c.column + " IS NOT NULL");
      while (st.step())
        if (st.column_type(0) == SQLITE_TEXT && fold_case(st.text(0)).find(folded_needle) !=
                                                    std::string::npos)
          found.insert(st.text(0));
    } catch (const sql::Error&) {
    }
  }
  return found;
}

std::optional<std::string> rewrite_paths_in_database(const EngineDb& db,
                                                     const PathRewrites& rewrites) {
  try {
    // Immediate: the write lock is waited for (the busy timeout) before anything is read. A
    // transaction that has read first gets "database is locked" at once when another
    // connection writes.
    sql::Transaction transaction(db, true);
    for (const auto& [stored, replacement] : rewrites) {
      for (const StoredColumn& c : kStoredColumns) {
        if (!db.has_table(c.table)) continue;
        sql::Statement st = db.prepare(std::string("UPDATE ") + c.table + " SET " + c.column +
                                       " = ?2 WHERE " + c.column + " = ?1");
        st.bind(1, stored).bind(2, replacement);
        st.step();
      }
    }
    transaction.commit();
    return std::nullopt;
  } catch (const sql::Error& e) {
    return std::string(e.what());
  }
}

}  // namespace tovu::library
