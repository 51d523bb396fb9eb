#pragma once
// The updater as the page uses it: check, download, install, or download and install, one
// step after another on the update last found. Install and restart wait for any running job.
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "lib/json.hpp"
#include "update/updater.hpp"

namespace tovu {

struct UpdaterConfig {
  std::string feed_url;
  std::string public_key;  // base64 of the minisign public-key file
  std::string current_version;
  std::filesystem::path install_dir;
  std::string program = "tovu-desktop";
  // Whether a job is running now.
  std::function<bool()> busy;
  // How the feed is read: in this process when none is given.
  FeedReader read_feed;
};

// Started {contentLength}, Progress {chunkLength}, Finished, each as {event, data}.
using UpdateEventSink = std::function<void(const Json& event)>;

class UpdateSession {
 public:
  explicit UpdateSession(UpdaterConfig config) : config_(std::move(config)) {}

  // What the last install could not remove then (its old program was still running, or the
  // install was killed) goes: at every start of a build with the updater, whether or not the
  // page looks for an update, one step at a time with the others.
  void remove_leftovers() noexcept;
  // The update as {version, currentVersion, body, date}, or null when this is the latest.
  Json check(std::chrono::milliseconds time_limit = std::chrono::minutes(2));
  void download(const UpdateEventSink& events);
  // Waits for any running job, then installs what was downloaded.
  void install();
  void download_and_install(const UpdateEventSink& events);

  // Runs the new program (`program` in `folder`) to see that it starts and is the version
  // downloaded.
  static bool program_reports(const std::filesystem::path& folder, const std::string& program,
                              const std::string& version);

 private:
  UpdaterConfig config_;
  std::mutex mutex_;  // one step at a time
  std::optional<Update> found_;
  std::optional<std::string> package_;
  std::string package_version_;
};

}  // namespace tovu
