/*
 * Carries one update from feed to installed program, keeping what each step leaves for the next:
 * check fills found_, download turns it into package_, and install uses up both. Each step holds
 * the mutex while it works, and a step whose forerunner left nothing throws UpdateError.
 */
#include "update/session.hpp"

#include "lib/child_process.hpp"
#include "lib/text.hpp"

namespace tovu {

Json UpdateSession::check(std::chrono::milliseconds time_limit) {
  std::lock_guard lock(mutex_);
  found_.reset();  // a failed check leaves nothing to download
  found_ = check_for_update(config_.feed_url, config_.current_version, time_limit,
                            config_.read_feed ? config_.read_feed : FeedReader(read_feed));
  if (!found_) return nullptr;
  return Json{{"version", found_->version},
              {"currentVersion", config_.current_version},
              {"body", found_->body},
              {"date", found_->date}};
}

// Failures are swallowed because an exception leaving a noexcept function would end the program.
void UpdateSession::remove_leftovers() noexcept {
  try {
    std::lock_guard lock(mutex_);
    remove_update_leftovers(config_.install_dir);
  } catch (const std::exception&) {
    // Left for the next start.
  }
}

void UpdateSession::download(const UpdateEventSink& events) {
  std::lock_guard lock(mutex_);
  if (!found_) throw UpdateError("There is no update to download yet: check for one first.");
  // Read before the download, so an unusable key costs no transfer.
  auto key = read_minisign_key(config_.public_key);
  if (!key) throw UpdateError("The app's key for checking updates is not a minisign public key.");
  auto send = [&](const char* name, Json data) {
    if (events) events(Json{{"event", name}, {"data", std::move(data)}});
  };
  DownloadEvents hooks{
      [&](std::optional<uint64_t> length) {
        send("Started", {{"contentLength", or_null(length)}});
      },
      [&](uint64_t chunk) { send("Progress", {{"chunkLength", chunk}}); },
      [&] { send("Finished", Json::object()); }};
  // Cleared first, so a failed download leaves no older package to install.
  package_.reset();
  package_ = download_update(*found_, *key, hooks, std::chrono::minutes(30));
  // Kept apart from found_, which a later check may clear or replace before the install.
  package_version_ = found_->version;
}

void UpdateSession::install() {
  constexpr const char* kNothing = "There is no downloaded update to install.";
  {
    std::lock_guard lock(mutex_);
    // Fails at once when there is nothing to install, without waiting for a job.
    if (!package_) throw UpdateError(kNothing);
  }
  // The mutex is free during this wait, so another step may change the package; hence the second
  // look below.
  wait_while_busy(config_.busy);
  std::lock_guard lock(mutex_);
  if (!package_) throw UpdateError(kNothing);
  std::string version = package_version_;
  std::string program = config_.program;
  install_update(*package_, config_.install_dir, program,
                 [&](const std::filesystem::path& dir) {
                   return program_reports(dir, program, version);
                 });
  // Reached only when the install succeeded; after a throw the package stays for another try.
  package_.reset();
  found_.reset();
}

// Holds no lock itself: both steps take the mutex, which can't be locked twice by one thread.
void UpdateSession::download_and_install(const UpdateEventSink& events) {
  download(events);
  install();
}

bool UpdateSession::program_reports(const std::filesystem::path& folder,
                                    const std::string& program, const std::string& version) {
  // The program is run from inside its folder, which the child enters through the path given:
  // neither the child nor a script's interpreter looks the folder up by its name again.
  ChildSpec spec;
  spec.argv = {"./" + program, "--version"};
  spec.cwd = folder;
  try {
    auto done = run_to_end(spec, std::chrono::seconds(20));
    if (!done.status.success()) return false;
    std::string out = trim(done.out);
    // Takes "1.4.0" or "name 1.4.0"; the space keeps "11.4.0" from passing as "1.4.0".
    return out == version || out.ends_with(" " + version);
  } catch (const ChildError&) {
    return false;
  }
}

}  // namespace tovu
