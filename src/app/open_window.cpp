// The command-line form of tovu-desktop never loads Qt: a start that opens the window hands
// its whole command line over to tovu-desktop-window beside this executable (same process,
// same id), which holds the window.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/startup.hpp"

namespace tovu {
int run_window(int argc, char** argv) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::filesystem::path window =
      (ec ? std::filesystem::path(argv[0]) : self).parent_path() / "tovu-desktop-window";
  ::execv(window.c_str(), argv);
  std::fprintf(stderr, "Tovu's window could not be started (%s: %s).\n", window.c_str(),
               std::strerror(errno));
  return 1;
}
}  // namespace tovu
