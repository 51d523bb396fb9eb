#include "cuts/stills.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "folders/work_dir.hpp"
#include "lib/files.hpp"
#include "lib/opened_folder.hpp"
#include "settings/output_dir.hpp"

namespace tovu::cuts {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> still_path(const sql::Database& db, int64_t id) {
  auto st = db.prepare("SELECT output_path FROM stills WHERE id = ?1");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return st.opt_text(0);
}

// Writes the row; a file moved for it goes back (`put_back`) when the row cannot be written.
void record(const sql::Database& db, const char* sql, int64_t id,
            const std::optional<std::string>& path, const std::function<void()>& put_back) {
  try {
    db.prepare(sql).bind(1, path).bind(2, id).run();
  } catch (const sql::Error&) {
    if (put_back) put_back();
    throw;
  }
}

// A picture moved into "discarded": the folders it moved between, opened, and its names.
struct SetAside {
  UniqueFd folder;
  std::string name;
  UniqueFd discarded;
  std::string new_name;
};

// Moves the picture into "discarded" beside it. Its folder is opened once, without following a
// link below Tovu's own folders, and "discarded" is made and opened inside that very folder,
// so a folder on the way swapped for a link leads nowhere. None when it cannot be moved.
std::optional<SetAside> set_aside(const fs::path& picture) {
  std::error_code ec;
  auto found = find_entry_nofollow(picture, ec, {resolve_output_dir(), resolve_work_dir()});
  if (!found) return std::nullopt;
  auto status = entry_status(found->folder.get(), found->name);
  if (!status || !S_ISREG(status->st_mode)) return std::nullopt;
  if (::mkdirat(found->folder.get(), "discarded", 0777) != 0 && errno != EEXIST)
    return std::nullopt;
  UniqueFd discarded = open_child_folder(found->folder.get(), "discarded", ec);
  if (!discarded) return std::nullopt;
  auto name = move_entry_to_free_name(found->folder.get(), found->name, discarded.get(), ec,
                                      identity_of(*status));
  if (!name) return std::nullopt;
  return SetAside{std::move(found->folder), found->name, std::move(discarded), *name};
}

}  // namespace

void remove_still(const sql::Database& db, int64_t id) {
  std::optional<std::string> path = still_path(db, id);
  std::optional<SetAside> moved;
  if (path) {
    fs::path picture(*path);
    if (picture.has_parent_path() && picture.has_filename()) moved = set_aside(picture);
    if (moved) path = (picture.parent_path() / "discarded" / moved->new_name).string();
  }
  record(db, "UPDATE stills SET user_kept = 0, output_path = ?1 WHERE id = ?2", id, path, [&] {
    if (moved)
      move_entry(moved->discarded.get(), moved->new_name, moved->folder.get(), moved->name);
  });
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
  record(db, "UPDATE stills SET user_kept = NULL, output_path = ?1 WHERE id = ?2", id, path, [&] {
    if (moved_from) move_without_replacing(*path, *moved_from);
  });
}

}  // namespace tovu::cuts
