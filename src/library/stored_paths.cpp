#include "library/stored_paths.hpp"

#include <array>
#include <system_error>

#include "folders/app_db.hpp"
#include "lib/paths.hpp"
#include "lib/text.hpp"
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

// The text compared when a stored path no longer resolves.
std::string comparison_form(std::string text) {
  for (char& c : text) {
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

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

std::optional<std::string> rebase_stored_path(const std::string& stored, const fs::path& old_folder,
                                              const fs::path& new_folder) {
  if (!is_absolute_path(stored)) return std::nullopt;
  fs::path moved;
  std::error_code ec;
  if (std::optional<fs::path> resolved = resolved_path(stored);
      resolved && fs::exists(*resolved, ec)) {
    if (!is_within_lexically(*resolved, old_folder)) return std::nullopt;
    fs::path rest = resolved->lexically_relative(old_folder);
    moved = rest.empty() || rest == "." ? new_folder : new_folder / rest;
  } else {
    std::string folder = comparison_form(utf8_lossy(old_folder.native()));
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    std::string text = comparison_form(stored);
    if (text == folder)
      moved = new_folder;
    else if (text.size() > folder.size() + 1 && text.compare(0, folder.size(), folder) == 0 &&
             text[folder.size()] == '/')
      moved = new_folder / stored.substr(folder.size() + 1);
    else
      return std::nullopt;
  }
  return utf8_lossy(moved.native());
}

std::set<std::string> find_paths_in_database(const sql::Database& db, const std::string& needle) {
  std::set<std::string> found;
  for (const StoredColumn& c : kStoredColumns) {
    if (!table_exists(db, c.table)) continue;
    try {
      sql::Statement st =
          db.prepare(std::string("SELECT DISTINCT ") + c.column + " FROM " + c.table +
                     " WHERE instr(lower(" + c.column + "), lower(?1)) > 0");
      st.bind(1, needle);
      while (st.step())
        if (st.column_type(0) == SQLITE_TEXT) found.insert(st.text(0));
    } catch (const sql::Error&) {
    }
  }
  return found;
}

std::optional<std::string> rewrite_paths_in_database(const sql::Database& db,
                                                     const PathRewrites& rewrites) {
  try {
    sql::Transaction transaction(db);
    for (const auto& [stored, replacement] : rewrites) {
      for (const StoredColumn& c : kStoredColumns) {
        if (!table_exists(db, c.table)) continue;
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
