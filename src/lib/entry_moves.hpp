#pragma once
// Moving and renaming an entry between opened folders without ever replacing what is at the
// target, on drives with and without the rename that refuses to replace.
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "lib/folder_entries.hpp"

namespace tovu {

// Called by move_entry between its steps. Only tests pass them, to change names in between.
struct MovePauses {
  std::function<void()> before_rename;    // after the entry was looked at
  std::function<void()> before_put_back;  // when something else arrived and is to go back
};

// Renames an entry from one opened folder to another, never replacing what is at the target
// (EEXIST then). On a file system without the no-replace rename the move is made in the safest
// form it has: a hard link and an unlink where another account can change the target's folder
// and the drive links, else a plain rename once the name is seen free. When `expected` is
// given, only that file is renamed: another one under the
// name, or one swapped in between looking and renaming (which is put back), fails with
// ESTALE. When what arrived cannot be put back (its old name was taken meanwhile), it stays
// under `to` and `not_put_back`, when given, is set. 0 on success, else the errno.
int move_entry(int from_folder, const std::string& from, int to_folder, const std::string& to,
               const std::optional<FileIdentity>& expected = std::nullopt,
               bool* not_put_back = nullptr, const MovePauses* pauses = nullptr);

// Moves the entry into `to_folder` under its own name or the first free numbered one; the
// name it got, or none with `error` set (the entry then stays where it was).
std::optional<std::string> move_entry_to_free_name(
    int from_folder, const std::string& from, int to_folder, std::error_code& error,
    const std::optional<FileIdentity>& expected = std::nullopt);

// Moves exactly the file `held` is open on (`status` its own), found as `from` in
// `from_folder`, into `to_folder` under its own name or the first free numbered one. For a
// folder another account can change, where `from` could be exchanged for another file between
// looking and renaming: the file is linked into `to_folder` through the descriptor held, so
// nothing else can arrive there, and its old name is then taken away only while it still leads
// to that file; else the new link goes again (ESTALE). The name it got, or none with `error`
// set; a drive without hard links answers as the link does (EPERM, EOPNOTSUPP, EXDEV, EMLINK).
// `pauses->before_rename`, which only tests pass, is called between the link and the look.
std::optional<std::string> link_entry_to_free_name(int from_folder, const std::string& from,
                                                   int held, const struct stat& status,
                                                   int to_folder, std::error_code& error,
                                                   const MovePauses* pauses = nullptr);

}  // namespace tovu
