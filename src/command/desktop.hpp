#pragma once
// Services of the desktop around the app, as commands reach them through App: opening and
// revealing with the desktop's own programs, its theme, and the app's window.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovu {

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Opens a web address, file or folder with the desktop's default program; the failure's
  // text, or nothing when the program was started.
  virtual std::optional<std::string> open(const std::string& target) = 0;
  // Shows a file selected in the file manager, or opens a folder; the failure's text.
  virtual std::optional<std::string> reveal(const std::filesystem::path& target,
                                            bool is_folder) = 0;
  // Whether the desktop prefers light colours; false when that cannot be read.
  virtual bool taskbar_light() = 0;
};

// The app's one window, for the commands that change it. Called on the window's thread.
class WindowOps {
 public:
  virtual ~WindowOps() = default;
  // Sets the taskbar and title-bar icons from two encoded pictures; the failure's text.
  virtual std::optional<std::string> set_icons(const std::vector<uint8_t>& taskbar,
                                               const std::vector<uint8_t>& title) = 0;
};

}  // namespace tovu
