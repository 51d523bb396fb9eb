#pragma once
// The self-updater: the feed says which version is out and where its package is; the package
// is downloaded, its minisign signature checked against the app's key, and its archive
// replaces the installed files in one swap that a failure undoes.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "lib/contract.hpp"
#include "update/minisign.hpp"

namespace tovu {

// A refusal or failure of the updater, in one sentence for the user.
struct UpdateError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What every updater operation answers in a build that was given no key to check updates with.
inline constexpr ContractSentence kNoUpdater{&SharedSentences::no_updater};

// The feed's address: TOVU_UPDATE_FEED_URL, else the maker's web site's.
std::string update_feed_url();

// The platform key of this build's entry in the feed.
inline constexpr const char* kUpdatePlatform = "linux-x86_64";

struct Update {
  std::string version;
  std::string body;  // the release text, may be empty
  std::string date;
  std::string url;        // the package
  std::string signature;  // the text of its .minisig file
};

// The feed's answer: its HTTP status and body.
struct FeedAnswer {
  long status = 0;
  std::string body;
};
// Reads the feed at an address; none when it could not be reached in the time given.
using FeedReader = std::function<std::optional<FeedAnswer>(const std::string& url,
                                                           std::chrono::milliseconds time_limit)>;
// Reads the feed in this process. Throws UpdateError when the address is not one the app may
// use, or when the answer is larger than a feed can be (as does the reader below).
std::optional<FeedAnswer> read_feed(const std::string& url, std::chrono::milliseconds time_limit);

// Reads the feed through `tovu-desktop read-update-feed` (`program`), so the caller never
// loads the network and TLS libraries: the window checks once per start and keeps nothing of
// it. The child prints the status on its first line and the body after it.
FeedReader read_feed_in_child(std::filesystem::path program);
// What that child does: 0 with the answer printed, 3 when the feed could not be reached, 2
// when the arguments are not an address the app may use and a time limit in milliseconds, 4
// when the answer was larger than a feed can be (more than kJsonAnswerLimit).
int run_read_update_feed(int argc, char** argv);

// The feed's update when its version is later than `current`, else none. Throws UpdateError
// when the feed cannot be read or has no entry for this platform.
std::optional<Update> check_for_update(const std::string& feed_url, const std::string& current,
                                       std::chrono::milliseconds time_limit,
                                       const FeedReader& read = read_feed);
// The same from the feed's text.
std::optional<Update> update_from_feed(std::string_view feed, const std::string& current);

struct DownloadEvents {
  std::function<void(std::optional<uint64_t> content_length)> started;
  std::function<void(uint64_t chunk_length)> progress;
  std::function<void()> finished;
};

// The package, once its signature has been checked against `key`. Throws UpdateError.
std::string download_update(const Update& update, const MinisignKey& key,
                            const DownloadEvents& events, std::chrono::milliseconds time_limit);

// Waits while `busy` says a job is running, checking every `poll`.
void wait_while_busy(const std::function<bool()>& busy,
                     std::chrono::milliseconds poll = std::chrono::milliseconds(250));

// Unpacks the checked archive (gzip tar), from these very bytes, into a folder made fresh
// beside `install_dir` under a name nobody had, and swaps the two folders in one step; nothing
// already beside the install is used or removed. `confirm` looks at the new files in place,
// through a path that leads to the folder unpacked (held open) whatever its name; when it says
// no, or any step fails, the old files come back and UpdateError says why. The archive must
// hold `program`. An install in a folder another account can change is refused untouched.
void install_update(const std::string& archive, const std::filesystem::path& install_dir,
                    const std::string& program,
                    const std::function<bool(const std::filesystem::path&)>& confirm);

// Removes what an install left beside `install_dir` because the drive still kept the old
// program, open while it ran (a FUSE drive: exFAT, sshfs), or because it was killed partway:
// only the folders the updater made and marked so, once the install is gone and nothing of the
// old program is held in them, and the user's own folders of that name that are empty (one
// killed before it could mark its folder); and only where no other account can change the
// folder the install is in. Run once at start, off the window's thread.
void remove_update_leftovers(const std::filesystem::path& install_dir);

}  // namespace tovu
