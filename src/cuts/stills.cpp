#include "cuts/stills.hpp"

#include <filesystem>
#include <optional>
#include <string>

#include "lib/files.hpp"

namespace tovu::cuts {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> still_path(const sql::Database& db, int64_t id) {
  auto st = db.prepare("SELECT output_path FROM stills WHERE id = ?1");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return st.opt_text(0);
}

// Writes the row; a file moved for it goes back when the row cannot be written.
void record(const sql::Database& db, const char* sql, int64_t id,
            const std::optional<std::string>& path, const std::optional<fs::path>& moved_from) {
  try {
    db.prepare(sql).bind(1, path).bind(2, id).run();
  } catch (const sql::Error&) {
    if (moved_from) move_without_replacing(*path, *moved_from);
    throw;
  }
}

}  // namespace

void remove_still(const sql::Database& db, int64_t id) {
  std::optional<std::string> path = still_path(db, id);
  std::optional<fs::path> moved_from;
  if (path) {
    fs::path picture(*path);
    if (is_file(picture) && picture.has_parent_path() && picture.has_filename()) {
      fs::path folder = picture.parent_path() / "discarded";
      std::error_code ec;
      fs::create_directories(folder, ec);
      if (!ec) {
        MovedFile moved = move_to_free_name(picture, folder);
        if (!moved.failure) {
          moved_from = picture;
          path = moved.path.string();
        }
      }
    }
  }
  record(db, "UPDATE stills SET user_kept = 0, output_path = ?1 WHERE id = ?2", id, path,
         moved_from);
}

void restore_still(const sql::Database& db, int64_t id) {
  std::optional<std::string> path = still_path(db, id);
  std::optional<fs::path> moved_from;
  if (path) {
    fs::path picture(*path);
    fs::path discarded = picture.parent_path();
    fs::path above = discarded.parent_path();
    if (discarded.filename() == "discarded" && !above.empty() && picture.has_filename()) {
      fs::path target = above / picture.filename();
      if (is_file(picture)) {
        MovedFile moved = move_to_free_name(picture, above);
        if (!moved.failure) {
          moved_from = picture;
          path = moved.path.string();
        }
      } else {
        // The picture is gone: record where it would be, unless another file is there.
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(target, ec))) path = target.string();
      }
    }
  }
  record(db, "UPDATE stills SET user_kept = NULL, output_path = ?1 WHERE id = ?2", id, path,
         moved_from);
}

}  // namespace tovu::cuts
