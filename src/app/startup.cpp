#include "app/startup.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "lib/grants.hpp"
#include "lib/text.hpp"
#include "lib/work_dir.hpp"

namespace tovu {
namespace fs = std::filesystem;

namespace {

// The fixed work folder of early versions, on a second disk.
constexpr const char* kLegacyWorkDir = "/mnt/tovu-work";

fs::path data_home() {
  if (auto xdg = env_text("XDG_DATA_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/') return *xdg;
  if (auto home = env_text("HOME")) return fs::path(*home) / ".local" / "share";
  return {};
}

void adopt_legacy_work_dir() {
  std::error_code ec;
  fs::path app_folder = data_home();
  if (app_folder.empty() || !fs::is_directory(app_folder / "app.tovu.desktop", ec)) return;
  fs::path dot = home_dir() / ".tovu";
  if (fs::exists(fs::symlink_status(dot / "work-dir", ec)) ||
      fs::exists(fs::symlink_status(dot / "tovu.db", ec))) {
    return;
  }
  if (!fs::is_regular_file(fs::path(kLegacyWorkDir) / "tovu.db", ec)) return;
  fs::create_directories(dot, ec);
  if (ec) return;
  std::ofstream out(dot / "work-dir", std::ios::binary | std::ios::trunc);
  out << kLegacyWorkDir;
}

}  // namespace

void prepare_process_environment() {
  if (std::getenv("TOVU_WORK_DIR") == nullptr) adopt_legacy_work_dir();
  fs::path work = resolve_work_dir();
  if (::setenv("TOVU_WORK_DIR", work.c_str(), 1) != 0) {
    std::perror("tovu: cannot set TOVU_WORK_DIR");
    std::exit(1);
  }
}

void run_setup_step(App& app) {
  if (app.grants) grant_folder_access(*app.grants, resolve_work_dir() / "media");
}

}  // namespace tovu
