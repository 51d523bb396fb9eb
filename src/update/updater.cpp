#include "update/updater.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <system_error>
#include <thread>

#include "lib/child_process.hpp"
#include "lib/files.hpp"
#include "lib/json.hpp"
#include "lib/json_fields.hpp"
#include "lib/text.hpp"
#include "net/http_client.hpp"
#include "update/version.hpp"

namespace tovu {
namespace fs = std::filesystem;

namespace {

constexpr const char* kNoFeed = "The update server has no update feed for this app.";
constexpr const char* kUnreachable = "The update server could not be reached.";
constexpr const char* kBadFeed = "The update feed could not be read.";
constexpr const char* kNoPackage = "The update could not be downloaded.";
constexpr const char* kNotInstalled = "The update could not be installed, so nothing changed.";
// The largest package read: one that states its length is read up to that length, one that
// does not up to this, and one that states more is not read at all.
constexpr uint64_t kLargestPackage = uint64_t{512} << 20;

std::string text_field(const Json& object, const char* key, bool required) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) {
    if (required) throw UpdateError(kBadFeed);
    return {};
  }
  if (!it->is_string()) throw UpdateError(kBadFeed);
  return it->get<std::string>();
}

// Both folders swap names in one step: a reader sees the old files or the new ones.
bool exchange(const fs::path& a, const fs::path& b) {
  return syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

}  // namespace

std::string update_feed_url() {
  if (auto url = env_text("TOVU_UPDATE_FEED_URL"); url && !is_blank(*url)) return trim(*url);
  return "https://tovu.app/updates/latest-v2.json";
}

std::optional<Update> update_from_feed(std::string_view feed, const std::string& current) {
  ParsedJson parsed = parse_json(feed);
  if (!parsed.ok || !parsed.root.is_object()) throw UpdateError(kBadFeed);
  const Json& root = parsed.root;
  Update update;
  update.version = text_field(root, "version", true);
  update.body = text_field(root, "notes", false);
  update.date = text_field(root, "pub_date", false);
  auto order = compare_versions(update.version, current);
  if (!order) throw UpdateError(kBadFeed);
  if (*order <= 0) return std::nullopt;
  auto platforms = root.find("platforms");
  if (platforms == root.end() || !platforms->is_object()) throw UpdateError(kBadFeed);
  auto entry = platforms->find(kUpdatePlatform);
  if (entry == platforms->end() || !entry->is_object()) {
    throw UpdateError("The update feed has no update for Linux.");
  }
  update.url = text_field(*entry, "url", true);
  // The feed carries the .minisig file in base64, or as it stands.
  std::string signature = text_field(*entry, "signature", true);
  if (signature.find('\n') == std::string::npos) {
    auto decoded = decode_base64(signature, "\r\n");
    if (!decoded) throw UpdateError(kUnreadableSignature);
    signature = std::move(*decoded);
  }
  update.signature = std::move(signature);
  return update;
}

namespace {

constexpr const char* kRefusedFeed = "The update feed's address is not one the app may use.";
constexpr const char* kFeedUsage =
    "Give the update feed's address and a time limit in milliseconds: "
    "tovu-desktop read-update-feed <address> <milliseconds>.\n";
constexpr uint64_t kLongestFeedRead = 3600000;  // an hour, in milliseconds
constexpr int kFeedTooLarge = 4;                // the child's status for an oversized feed

// A feed larger than a feed can be.
struct OversizedFeed : UpdateError {
  OversizedFeed() : UpdateError(kBadFeed) {}
};

// Digits only, as a whole: "12" but not "+12", " 12", "12ms" or "".
std::optional<uint64_t> whole_number(std::string_view text) {
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<FeedAnswer> read_feed(const std::string& url, std::chrono::milliseconds time_limit) {
  if (!may_reach(url)) throw UpdateError(kRefusedFeed);
  HttpClient client;
  HttpRequest request;
  request.url = url;
  request.headers = {{"accept", "application/json"}};
  request.time_limit = time_limit;
  request.answer_limit = kJsonAnswerLimit;
  auto response = client.send(request);
  if (!response && client.answer_too_large()) throw OversizedFeed();
  if (!response) return std::nullopt;
  return FeedAnswer{response->status, std::move(response->body)};
}

FeedReader read_feed_in_child(std::filesystem::path program) {
  return [program = std::move(program)](const std::string& url, std::chrono::milliseconds limit)
             -> std::optional<FeedAnswer> {
    uint64_t ms = std::min<uint64_t>(std::max<int64_t>(limit.count(), 0), kLongestFeedRead);
    ChildSpec spec;
    spec.argv = {program.string(), "read-update-feed", url, std::to_string(ms)};
    Completed done;
    try {
      // The child keeps to the limit itself; the margin covers its start.
      done = run_to_end(std::move(spec), std::chrono::milliseconds(ms) + std::chrono::seconds(5));
    } catch (const ChildError&) {
      return std::nullopt;
    }
    if (done.timed_out) return std::nullopt;
    if (done.status.signal == 0 && done.status.code == 2) throw UpdateError(kRefusedFeed);
    if (done.status.signal == 0 && done.status.code == kFeedTooLarge) throw UpdateError(kBadFeed);
    if (!done.status.success()) return std::nullopt;
    auto end = done.out.find('\n');
    if (end == std::string::npos) return std::nullopt;
    auto status = whole_number(std::string_view(done.out).substr(0, end));
    if (!status || *status < 100 || *status > 999) return std::nullopt;
    return FeedAnswer{static_cast<long>(*status), done.out.substr(end + 1)};
  };
}

int run_read_update_feed(int argc, char** argv) {
  auto ms = argc == 4 ? whole_number(argv[3]) : std::nullopt;
  if (!ms || *ms > kLongestFeedRead) {
    std::fputs(kFeedUsage, stderr);
    return 2;
  }
  std::optional<FeedAnswer> answer;
  try {
    answer = read_feed(argv[2], std::chrono::milliseconds(*ms));
  } catch (const OversizedFeed& oversized) {
    std::fprintf(stderr, "%s\n", oversized.what());
    return kFeedTooLarge;
  } catch (const UpdateError& refused) {
    std::fprintf(stderr, "%s\n", refused.what());
    return 2;
  }
  if (!answer) return 3;
  std::string out = std::to_string(answer->status) + "\n" + answer->body;
  bool written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
  return std::fflush(stdout) == 0 && written ? 0 : 3;
}

std::optional<Update> check_for_update(const std::string& feed_url, const std::string& current,
                                       std::chrono::milliseconds time_limit,
                                       const FeedReader& read) {
  auto response = read(feed_url, time_limit);
  if (!response) throw UpdateError(kUnreachable);
  // 204: the server has nothing newer for this build.
  if (response->status == 204) return std::nullopt;
  if (response->status == 404 || response->status == 410) throw UpdateError(kNoFeed);
  if (response->status != 200) throw UpdateError(kUnreachable);
  return update_from_feed(response->body, current);
}

std::string download_update(const Update& update, const MinisignKey& key,
                            const DownloadEvents& events, std::chrono::milliseconds time_limit) {
  if (!may_reach(update.url)) throw UpdateError("The update's address is not one the app may use.");
  HttpClient client;
  HttpRequest request;
  request.url = update.url;
  request.headers = {{"accept", "application/octet-stream"}};
  request.time_limit = time_limit;
  request.answer_limit = kLargestPackage;
  auto response = client.send(request);
  if (!response || response->status != 200) throw UpdateError(kNoPackage);
  std::optional<uint64_t> length;
  if (auto header = response->header("content-length")) {
    try {
      length = std::stoull(*header);
    } catch (const std::exception&) {
    }
  }
  if (events.started) events.started(length);
  if (events.progress) events.progress(response->body.size());
  if (auto refused = check_minisign(response->body, update.signature, key)) {
    throw UpdateError(*refused);
  }
  if (events.finished) events.finished();
  return std::move(response->body);
}

void wait_while_busy(const std::function<bool()>& busy, std::chrono::milliseconds poll) {
  while (busy && busy()) std::this_thread::sleep_for(poll);
}

void install_update(const std::string& archive, const fs::path& install_dir,
                    const std::string& program,
                    const std::function<bool(const fs::path&)>& confirm) {
  fs::path target = fs::absolute(install_dir).lexically_normal();
  if (target.filename().empty()) target = target.parent_path();
  fs::path staging = target.parent_path() / ("." + target.filename().string() + ".update");
  fs::path package = staging.string() + ".tar.gz";
  remove_quietly(staging);
  std::error_code error;
  fs::create_directory(staging, error);
  if (error || write_file_atomically(package, archive)) {
    remove_quietly(staging);
    remove_quietly(package);
    throw UpdateError(kNotInstalled);
  }
  ChildSpec tar;
  tar.argv = {"tar", "--extract", "--gzip", "--no-same-owner", "--file", package.string(),
              "--directory", staging.string()};
  tar.search_path = true;
  bool unpacked = false;
  try {
    unpacked = run_to_end(tar, std::chrono::minutes(5)).status.success();
  } catch (const ChildError&) {
  }
  remove_quietly(package);
  fs::path new_program = staging / program;
  if (!unpacked || !fs::is_regular_file(new_program, error) ||
      access(new_program.c_str(), X_OK) != 0) {
    remove_quietly(staging);
    throw UpdateError(kNotInstalled);
  }
  if (!exchange(staging, target)) {
    remove_quietly(staging);
    throw UpdateError(kNotInstalled);
  }
  // `staging` now holds the old files.
  if (confirm && !confirm(target)) {
    if (exchange(staging, target)) remove_quietly(staging);
    throw UpdateError(kNotInstalled);
  }
  remove_quietly(staging);
}

}  // namespace tovu
