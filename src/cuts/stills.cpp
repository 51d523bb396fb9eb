#include "cuts/stills.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "folders/work_dir.hpp"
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

// A picture moved between two opened folders, and its names in them.
struct Moved {
  UniqueFd from;
  std::string from_name;
  UniqueFd to;
  std::string to_name;
  // Back where it was, when its row cannot be written.
  void put_back() const { move_entry(to.get(), to_name, from.get(), from_name); }
};

// The folders Tovu writes to: their own paths, links and all, are the user's choice; below them
// no link is followed.
std::vector<fs::path> own_folders() { return {resolve_output_dir(), resolve_work_dir()}; }

// A picture Tovu may move: a plain file of this user's. The engine writes stills as the user;
// another account's file under a still's name is not one.
bool movable(const std::optional<struct stat>& status) {
  return status && S_ISREG(status->st_mode) && status->st_uid == ::geteuid();
}

// Moves the picture into "discarded" beside it. Its folder is opened once, without following a
// link below Tovu's own folders, and "discarded" is made and opened inside that very folder,
// so a folder on the way swapped for a link leads nowhere. None when it cannot be moved.
std::optional<Moved> set_aside(const fs::path& picture) {
  std::error_code ec;
  auto found = find_entry_nofollow(picture, ec, own_folders());
  if (!found) return std::nullopt;
  auto status = entry_status(found->folder.get(), found->name);
  if (!movable(status)) return std::nullopt;
  if (::mkdirat(found->folder.get(), "discarded", 0777) != 0 && errno != EEXIST)
    return std::nullopt;
  UniqueFd discarded = open_child_folder(found->folder.get(), "discarded", ec);
  if (!discarded) return std::nullopt;
  auto name = move_entry_to_free_name(found->folder.get(), found->name, discarded.get(), ec,
                                      identity_of(*status));
  if (!name) return std::nullopt;
  return Moved{std::move(found->folder), found->name, std::move(discarded), *name};
}

}  // namespace

void remove_still(const sql::Database& db, int64_t id) {
  std::optional<std::string> path = still_path(db, id);
  std::optional<Moved> moved;
  if (path) {
    fs::path picture(*path);
    if (picture.has_parent_path() && picture.has_filename()) moved = set_aside(picture);
    if (moved) path = (picture.parent_path() / "discarded" / moved->to_name).string();
  }
  record(db, "UPDATE stills SET user_kept = 0, output_path = ?1 WHERE id = ?2", id, path, [&] {
    if (moved) moved->put_back();
  });
}

void restore_still(const sql::Database& db, int64_t id) {
  std::optional<std::string> path = still_path(db, id);
  std::optional<Moved> moved;
  if (path) {
    fs::path picture(*path);
    fs::path discarded = picture.parent_path();
    fs::path above = discarded.parent_path();
    if (discarded.filename() == "discarded" && !above.empty() && picture.has_filename()) {
      // The folder above is opened once and "discarded" inside it; the picture is looked at
      // and moved there, so a folder on the way swapped for a link leads nowhere.
      const std::string name = picture.filename().string();
      std::error_code ec;
      UniqueFd up = open_folder_nofollow(above, ec, own_folders());
      UniqueFd down = up ? open_child_folder(up.get(), "discarded", ec) : UniqueFd();
      auto status = down ? entry_status(down.get(), name, ec) : std::nullopt;
      if (movable(status)) {
        auto new_name = move_entry_to_free_name(down.get(), name, up.get(), ec,
                                                identity_of(*status));
        if (new_name) {
          path = (above / *new_name).string();
          moved = Moved{std::move(down), name, std::move(up), *new_name};
        }
      } else if (!status && ec == std::errc::no_such_file_or_directory &&
                 !(up && entry_status(up.get(), name))) {
        // The picture is gone: record where it would be, unless something else is there.
        path = (above / name).string();
      }
    }
  }
  record(db, "UPDATE stills SET user_kept = NULL, output_path = ?1 WHERE id = ?2", id, path, [&] {
    if (moved) moved->put_back();
  });
}

}  // namespace tovu::cuts
