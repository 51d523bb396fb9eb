#include "app/startup.hpp"

#include <future>
#include <memory>
#include <system_error>
#include <thread>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "folders/app_db.hpp"
#include "lib/files.hpp"
#include "lib/looked_at_within.hpp"
#include "command/grants.hpp"
#include "lib/text.hpp"
#include "folders/work_dir.hpp"
#include "library/interrupted_renames.hpp"
#include "naming/rename_journal.hpp"
#include "library/stored_paths.hpp"
#include "people/holds.hpp"
#include "platform/credentials.hpp"
#include "platform/desktop.hpp"
#include "command/run_state.hpp"
#include "settings/output_dir.hpp"
#include "settings/settings_file.hpp"
#include "settings/styles.hpp"

namespace tovu {
namespace fs = std::filesystem;

namespace {

// The fixed work folder of early versions, on a second disk.
constexpr const char* kLegacyWorkDir = "/mnt/tovu-work";

void adopt_legacy_work_dir() {
  std::error_code ec;
  fs::path app_folder = xdg_data_home().value_or(fs::path());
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

// Settles the renames a killed process left half done on a thread of its own, waited for a
// moment at most: a journal naming a drive that has stopped answering holds up neither the
// window nor the commands. That rename is settled once its drive answers; meanwhile a job or a
// rename of its project waits for it, as they wait for its lock.
void settle_renames_meanwhile() {
  auto settled = std::make_shared<std::promise<void>>();
  std::future<void> done = settled->get_future();
  try {
    std::thread([settled] {
      library::settle_interrupted_renames();
      settled->set_value();
    }).detach();
  } catch (const std::system_error&) {
    library::settle_interrupted_renames();
    return;
  }
  done.wait_for(kLooksAwaited);
}

}  // namespace

void prepare_process_environment() {
  if (std::getenv("TOVU_WORK_DIR") == nullptr) adopt_legacy_work_dir();
  fs::path work = resolve_work_dir();
  if (::setenv("TOVU_WORK_DIR", work.c_str(), 1) != 0) {
    std::perror("tovu: cannot set TOVU_WORK_DIR");
    std::exit(1);
  }
  // Settings and watch files half-written by a process that was killed.
  remove_stale_temporary_files(work);
  // Renames a killed process left half done are finished or undone before any command runs
  // (unless a drive they name stops answering meanwhile), and, where one is left while the
  // process runs, before a job or a still's change reads the project's folder.
  place_rename_settler(library::settle_interrupted_rename);
  settle_renames_meanwhile();
}

void place_app_services(App& app) {
  app.credentials = make_secret_service_store();
  app.desktop = system_desktop();
  app.run_state = std::make_shared<RunState>();
  stop_running_job_on_exit_signals(app.run_state);
}

std::shared_future<void> grant_setup_folders(App& app) {
  std::promise<void> granted;
  std::shared_future<void> done = granted.get_future().share();
  if (!app.grants) {
    granted.set_value();
    return done;
  }
  grant_folder_access(*app.grants, resolve_work_dir() / "media");
  // Looked at on a thread of its own: a network share asleep or a stuck disk keeps only this
  // grant waiting, never the window.
  std::thread([grants = app.grants, output = resolve_output_dir(),
               granted = std::move(granted)]() mutable {
    if (is_own_folder(output.string())) grant_folder_access(*grants, output);
    granted.set_value();
  }).detach();
  return done;
}

void grant_setup_logos(App& app) {
  Settings settings = load_settings();
  auto grant = [&app](const std::string& logo) {
    if (is_logo_picture(logo)) grant_logo_access(app, logo);
  };
  grant(settings.clip_style.logo);
  for (const auto& kit : settings.brand_kits) grant(kit.logo);
}

void recover_unfinished_holds(App& app) {
  try {
    AppDb opened = open_app_db();
    auto* db = std::get_if<EngineDb>(&opened);
    // Attempts of hold jobs still running in another process are theirs, and stay.
    if (db != nullptr && db->has_holds()) settle_abandoned_holds(*db, std::nullopt);
  } catch (const std::exception&) {
    // A database that cannot be read leaves the holds as they are; start-up goes on.
  }
}

std::shared_future<void> run_setup_step(App& app) {
  // Clips files half-written by a process that was killed: these folders hold a file per
  // video, too many to look through on every call of the command line.
  for (const fs::path& folder : library::clip_list_folders()) remove_stale_temporary_files(folder);
  std::shared_future<void> output_granted = grant_setup_folders(app);
  grant_setup_logos(app);
  recover_unfinished_holds(app);
  return output_granted;
}

}  // namespace tovu
