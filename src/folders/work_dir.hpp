#pragma once
// The work folder: the app's own state (settings.json, watch.json, tovu.db, clips, media,
// cache, music). Resolved afresh on every call; nothing here creates it.
#include <filesystem>
#include <optional>
#include <string>

namespace tovu {

// $HOME, or an empty path when it is unset or not valid UTF-8.
std::filesystem::path home_dir();
// $HOME when set, else none.
std::optional<std::filesystem::path> home_dir_any();
// The XDG config home: $XDG_CONFIG_HOME when absolute, else ~/.config; none without HOME.
std::optional<std::filesystem::path> xdg_config_home();
// The XDG data home: $XDG_DATA_HOME when absolute, else ~/.local/share; none without HOME.
std::optional<std::filesystem::path> xdg_data_home();
// TOVU_WORK_DIR, else the trimmed path in ~/.tovu/work-dir, each used only when absolute and
// its volume is present; else ~/.tovu. A variable that fails the test skips the pointer file.
std::filesystem::path resolve_work_dir();
// The path as people see it and as other programs' files hold it.
std::string display_path(const std::filesystem::path& path);

}  // namespace tovu
