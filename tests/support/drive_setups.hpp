#pragma once
// The ways a user lays out their own drives, made for one test: a "Videos" folder that is a
// link to a folder on another disk, a disk below a folder of the system's that only the user may
// enter (as /media/<user> is), a folder shared with a group. Each is the user's own work on the
// user's own drives, which Tovu's care about other accounts must never stop.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/other_account.hpp"
#include "support/temp_env.hpp"

namespace tovu::testing {

// "<home>/Videos" is the user's link to "<disk>/Videos" on another disk, and the output folder
// was "<home>/Videos/Tovu": what was made then is stored under that path, through the link, and
// stays so after the output folder is changed in the settings (`new_output`).
struct VideosOnAnotherDisk {
  fs::path home, disk, old_output, new_output;

  explicit VideosOnAnotherDisk(const fs::path& root)
      : home(root / "home"),
        disk(root / "disk"),
        old_output(home / "Videos" / "Tovu"),
        new_output(home / "Movies" / "Tovu") {
    fs::create_directories(home);
    fs::create_directories(disk / "Videos" / "Tovu");
    fs::create_directories(new_output);
    fs::create_directory_symlink(disk / "Videos", home / "Videos");
    ::chmod(home.c_str(), 0755);
    ::chmod(disk.c_str(), 0755);
  }
  // Where a path under the old output folder is on the disk.
  fs::path on_disk(const fs::path& below_old_output) const {
    return disk / "Videos" / "Tovu" / below_old_output.lexically_relative(old_output);
  }
};

}  // namespace tovu::testing
