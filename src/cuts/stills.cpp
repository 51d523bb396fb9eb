#include "cuts/stills.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "folders/app_db.hpp"
#include "folders/work_dir.hpp"
#include "lib/digest.hpp"
#include "lib/files.hpp"
#include "lib/opened_folder.hpp"
#include "naming/rename_journal.hpp"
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

// A picture moved between two opened folders, and its names in them.
struct Moved {
  UniqueFd from;
  std::string from_name;
  UniqueFd to;
  std::string to_name;
  // Back where it was, when its row cannot be written.
  void put_back() const { move_entry(to.get(), to_name, from.get(), from_name); }
};

// A picture Tovu may move: a plain file of the user's own in the folder `folder` holds. The
// engine writes stills as the user; another account's file under a still's name is not one.
bool movable(int folder, const std::optional<struct stat>& status) {
  return status && S_ISREG(status->st_mode) && users_own(folder, *status);
}

// "discarded" in the opened folder, made when missing: only a folder of the user's own is used,
// whatever mode the drive shows. One made here has no group or other write whatever the umask;
// another account's is left as it is and not used.
UniqueFd discarded_folder(int folder) {
  if (::mkdirat(folder, "discarded", 0755) != 0 && errno != EEXIST) return UniqueFd();
  std::error_code ec;
  UniqueFd discarded = open_child_folder(folder, "discarded", ec);
  struct stat status {};
  if (!discarded || ::fstat(discarded.get(), &status) != 0 ||
      !users_own_folder(discarded.get(), status))
    return UniqueFd();
  return discarded;
}

// Moves the picture into "discarded" beside it. Its folder is reached once by the walk (the
// user's own links followed, no other), and "discarded" is made and opened inside that very folder,
// so a folder on the way swapped for a link leads nowhere. None when it cannot be moved.
// In a folder another account can change (a Stills folder shared with a group), the picture is
// opened and exactly the file opened goes: a name exchanged meanwhile for another file never
// takes that file into "discarded".
std::optional<Moved> set_aside(const fs::path& picture, const MovePauses* pauses) {
  std::error_code ec;
  auto found = find_entry_walked(picture, ec);
  if (!found) return std::nullopt;
  auto status = entry_status(found->folder.get(), found->name);
  if (!movable(found->folder.get(), status)) return std::nullopt;
  UniqueFd discarded = discarded_folder(found->folder.get());
  if (!discarded) return std::nullopt;
  std::optional<std::string> name;
  bool linked = false;
  if (changeable_by_others(found->folder.get())) {
    UniqueFd held(::openat(found->folder.get(), found->name.c_str(),
                           O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {};
    if (!held || ::fstat(held.get(), &opened) != 0 || !movable(found->folder.get(), opened) ||
        identity_of(opened) != identity_of(*status))
      return std::nullopt;
    name = link_entry_to_free_name(found->folder.get(), found->name, held.get(), opened,
                                   discarded.get(), ec, pauses);
    // Only a drive without hard links is left to the move below (every account there has the
    // same power over every file).
    linked = name || (ec != std::errc::operation_not_permitted &&
                      ec != std::errc::operation_not_supported &&
                      ec != std::errc::cross_device_link && ec != std::errc::too_many_links);
  }
  if (!linked)
    name = move_entry_to_free_name(found->folder.get(), found->name, discarded.get(), ec,
                                   identity_of(*status));
  if (!name) return std::nullopt;
  return Moved{std::move(found->folder), found->name, std::move(discarded), *name};
}

// One drop or take-back: `change`, called when there is a path and the picture may move, turns
// the path as stored into the path to record and answers the move made for it. A rename of the
// project moves its stills and then rewrites their rows: it is waited for, and waits in turn, so
// the path read is where the picture is until the row is written. Where the rename lock cannot
// be taken the picture is not moved. The picture is moved before the database is taken for the
// row: it may lie on a drive that has stopped answering, and every writer of the database waits
// while it is taken. The row is written only while it still names the path read (another drop
// or take-back of the same still may have come between); else the picture goes back and the
// still is read again.
template <class Change>
void change_still(const sql::Database& db, int64_t id, const char* sql,
                  const std::function<void()>& after_read, Change change) {
  std::optional<FileLock> renames;
  bool may_move = true;
  if (std::optional<std::string> hash = project_of_still(db, id); hash && is_file_hash(*hash)) {
    std::string error;
    if (auto locked = lock_project_renames_settled(*hash, error))
      renames.emplace(std::move(*locked));
    may_move = renames.has_value();
  }
  for (bool first = true;; first = false) {
    const std::optional<std::string> read = still_path(db, id);
    if (first && after_read) after_read();
    std::optional<std::string> path = read;
    std::optional<Moved> moved;
    if (path && may_move) moved = change(*path);
    bool written = false;
    // The row written and committed, or the picture back where it was: a commit refused (a
    // reader holding the database past the wait) rolls the row back, and the move with it. The
    // transaction has ended before the picture moves back.
    try {
      sql::Transaction transaction(db, true);
      if (still_path(db, id) == read) {
        db.prepare(sql).bind(1, path).bind(2, id).run();
        transaction.commit();
        written = true;
      }
    } catch (const sql::Error&) {
      if (moved) moved->put_back();
      throw;
    }
    if (written) return;
    if (moved) moved->put_back();
  }
}

}  // namespace

void remove_still(const sql::Database& db, int64_t id, const std::function<void()>& after_read,
                  const MovePauses* pauses) {
  change_still(db, id, "UPDATE stills SET user_kept = 0, output_path = ?1 WHERE id = ?2",
               after_read, [pauses](std::string& path) -> std::optional<Moved> {
                 fs::path picture(path);
                 if (!picture.has_parent_path() || !picture.has_filename()) return std::nullopt;
                 std::optional<Moved> moved = set_aside(picture, pauses);
                 if (moved) path = (picture.parent_path() / "discarded" / moved->to_name).string();
                 return moved;
               });
}

void restore_still(const sql::Database& db, int64_t id,
                   const std::function<void()>& after_read) {
  change_still(
      db, id, "UPDATE stills SET user_kept = NULL, output_path = ?1 WHERE id = ?2", after_read,
      [](std::string& path) -> std::optional<Moved> {
        fs::path picture(path);
        fs::path discarded = picture.parent_path();
        fs::path above = discarded.parent_path();
        if (discarded.filename() != "discarded" || above.empty() || !picture.has_filename())
          return std::nullopt;
        // The folder above is opened once and "discarded" inside it; the picture is looked at
        // and moved there, so a folder on the way swapped for a link leads nowhere.
        const std::string name = picture.filename().string();
        std::error_code ec;
        UniqueFd up = open_folder_walked(above, FollowLinks::WhereHeld, ec);
        UniqueFd down = up ? open_child_folder(up.get(), "discarded", ec) : UniqueFd();
        auto status = down ? entry_status(down.get(), name, ec) : std::nullopt;
        if (movable(down.get(), status)) {
          auto new_name =
              move_entry_to_free_name(down.get(), name, up.get(), ec, identity_of(*status));
          if (!new_name) return std::nullopt;
          path = (above / *new_name).string();
          return Moved{std::move(down), name, std::move(up), *new_name};
        }
        if (!status && ec == std::errc::no_such_file_or_directory &&
            !(up && entry_status(up.get(), name))) {
          // The picture is gone: record where it would be, unless something else is there.
          path = (above / name).string();
        }
        return std::nullopt;
      });
}

}  // namespace tovu::cuts
