#include "update/updater.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/file.h>
#include <sys/stat.h>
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
#include "lib/opened_folder.hpp"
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
constexpr const char* kSharedInstallFolder =
    "Another account on this computer can change the folder Tovu is installed in, so Tovu won't "
    "update itself there.";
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

namespace {

// A name no one has used beside the install folder: "." + its name + ".update." + six
// random letters, made as an empty folder only this user can enter. None when no fresh
// name could be made.
constexpr size_t kFreshLetters = 6;
std::optional<std::string> make_fresh_folder(int parent, const std::string& base) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[kFreshLetters];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
      return std::nullopt;
    }
    std::string name = base;
    for (unsigned char byte : random) name += kLetters[byte % (sizeof kLetters - 1)];
    if (::mkdirat(parent, name.c_str(), 0700) == 0) return name;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

// Unpacks the gzip tar `archive` into the folder open as `folder`. tar reads the very bytes
// given, from a sealed file in memory on its standard input, and starts in that folder (the
// kernel's own link for the descriptor held here): no name is looked up again. False when tar
// fails or is still running after `limit`.
bool unpack_into(int folder, const std::string& archive, std::chrono::milliseconds limit) {
  UniqueFd bytes(::memfd_create("tovu-update", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!bytes || write_all(bytes.get(), archive) != 0 ||
      ::fcntl(bytes.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) !=
          0 ||
      ::lseek(bytes.get(), 0, SEEK_SET) != 0) {
    return false;
  }
  ChildSpec tar;
  tar.argv = {"tar", "--extract", "--gzip", "--no-same-owner", "--file=-"};
  tar.search_path = true;
  tar.stdin_fd = bytes.get();
  tar.cwd = path_through(folder);
  try {
    return run_to_end(tar, limit).status.success();
  } catch (const ChildError&) {
    return false;
  }
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool rename_in(int folder, const std::string& from, const std::string& to) {
  return ::renameat(folder, from.c_str(), folder, to.c_str()) == 0;
}

// The two names in `folder` swap in one step: a reader sees the old files or the new ones. A
// drive that can't swap in one step (FUSE ones such as exFAT or sshfs) swaps them in three
// renames through a name nobody has, undone when one fails; install_update only gets here for a
// folder no other account can change, so no name can be taken meanwhile.
bool exchange_in(int folder, const std::string& a, const std::string& b) {
  if (syscall(SYS_renameat2, folder, a.c_str(), folder, b.c_str(), RENAME_EXCHANGE) == 0)
    return true;
  if ((errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) || !only_user_can_change(folder))
    return false;
  std::string aside;
  struct stat look {};
  for (int i = 0; i < 100 && aside.empty(); ++i) {
    const std::string name = a + ".swap." + std::to_string(::getpid()) + "." + std::to_string(i);
    if (::fstatat(folder, name.c_str(), &look, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
      aside = name;
  }
  if (aside.empty() || !rename_in(folder, a, aside)) return false;
  if (!rename_in(folder, b, a)) {
    rename_in(folder, aside, a);
    return false;
  }
  if (!rename_in(folder, aside, b)) {
    rename_in(folder, a, b);
    rename_in(folder, aside, a);
    return false;
  }
  return true;
}

// The mark in a folder an install works in beside the install folder, locked while the install
// lasts: the new files while they are unpacked, then the old files once they are swapped out.
// One found unlocked was left by an install that was killed partway, or by one whose old files
// could not all be removed: a FUSE drive (exFAT, sshfs) keeps a file that is still open, the old
// program running, as ".fuse_hidden…" in it until it is closed. remove_update_leftovers removes
// a marked folder once neither holds it.
constexpr const char* kLeftoverMark = ".tovu-update-leftover";

// Makes the mark in the folder held open, locked for as long as the answer is open (on a drive
// without locks it stands unlocked); none when it cannot be made.
UniqueFd mark_folder(int folder) {
  UniqueFd mark(::openat(folder, kLeftoverMark,
                         O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (mark) {
    ::flock(mark.get(), LOCK_EX | LOCK_NB);
    return mark;
  }
  if (errno != EEXIST) return mark;
  // A mark already there that nobody holds was left by an install killed before its swap (the
  // installed folder keeps it then): this install takes it over. One another install holds, or
  // one that is not a plain file of the user's, is no mark to take.
  UniqueFd left(::openat(folder, kLeftoverMark, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (!left || ::fstat(left.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_uid != ::geteuid() || ::flock(left.get(), LOCK_EX | LOCK_NB) != 0)
    return UniqueFd();
  return left;
}

void unmark_folder(int folder, UniqueFd& mark) {
  if (!mark) return;
  struct stat made {}, there {};
  if (::fstat(mark.get(), &made) == 0 &&
      ::fstatat(folder, kLeftoverMark, &there, AT_SYMLINK_NOFOLLOW) == 0 && same_file(made, there))
    ::unlinkat(folder, kLeftoverMark, 0);
  mark = UniqueFd();
}

}  // namespace

void install_update(const std::string& archive, const fs::path& install_dir,
                    const std::string& program,
                    const std::function<bool(const fs::path&)>& confirm) {
  fs::path target = fs::absolute(install_dir).lexically_normal();
  if (target.filename().empty()) target = target.parent_path();
  const std::string target_name = target.filename().string();
  // The folder beside the install is found once; everything after works in it. What is
  // already there under any name is neither used nor removed: the new files go into a folder
  // made fresh, under a name nobody had. Where another account could get there and rename,
  // remove or put names, no name in it could be trusted from one step to the next: nothing is
  // done.
  UniqueFd parent(::open(target.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat parent_status {};
  if (!parent || ::fstat(parent.get(), &parent_status) != 0) throw UpdateError(kNotInstalled);
  if (changeable_by_others(parent.get())) throw UpdateError(kSharedInstallFolder);
  auto name = make_fresh_folder(parent.get(), "." + target_name + ".update.");
  if (!name) throw UpdateError(kNotInstalled);
  const std::string staging_name = *name;
  UniqueFd staged(::openat(parent.get(), staging_name.c_str(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat made {};
  // The user's own, as the one rule has it (a drive the user alone mounted shows its own owner).
  if (!staged || ::fstat(staged.get(), &made) != 0 || !users_own_folder(staged.get(), made)) {
    throw UpdateError(kNotInstalled);
  }
  UniqueFd staged_mark = mark_folder(staged.get());
  UniqueFd old_folder, old_mark;
  // A mark is let go before its folder is removed: a FUSE drive keeps a file removed while open.
  auto refuse = [&] {
    unmark_folder(old_folder.get(), old_mark);
    staged_mark = UniqueFd();
    remove_entry_tree(parent.get(), staging_name, identity_of(made));
    throw UpdateError(kNotInstalled);
  };
  if (!staged_mark) refuse();

  struct stat st {};
  if (!unpack_into(staged.get(), archive, std::chrono::minutes(5)) ||
      ::fstatat(staged.get(), program.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode) ||
      ::faccessat(staged.get(), program.c_str(), X_OK, 0) != 0) {
    refuse();
  }
  // The new folder takes the installed folder's permissions (it was made for this user alone),
  // from the folder itself: a link in its place lends none.
  struct stat old {};
  if (::fstatat(parent.get(), target_name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0) refuse();
  const mode_t mode = S_ISDIR(old.st_mode) ? old.st_mode & 07777 : 0755;
  // The old files are marked before they are swapped out, and the new ones no longer once
  // they are swapped in: whenever the install is killed, the folder under the fresh name is
  // marked.
  if (S_ISDIR(old.st_mode)) {
    old_folder = UniqueFd(::openat(parent.get(), target_name.c_str(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat held {};
    if (!old_folder || ::fstat(old_folder.get(), &held) != 0 || !same_file(held, old)) refuse();
    old_mark = mark_folder(old_folder.get());
    if (!old_mark) refuse();
  }
  if (::fchmod(staged.get(), mode) != 0) refuse();
  unmark_folder(staged.get(), staged_mark);
  if (!exchange_in(parent.get(), staging_name, target_name)) {
    staged_mark = mark_folder(staged.get());
    refuse();
  }
  // `staging` now holds the old files. What stands under the install's name must be the
  // folder unpacked above; anything else put in its place meanwhile is swapped back out.
  struct stat now {};
  if (::fstatat(parent.get(), target_name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
      !same_file(now, made)) {
    // Whatever came back under the fresh name is not Tovu's to remove; nor are the old files
    // where they could not go back.
    exchange_in(parent.get(), staging_name, target_name);
    unmark_folder(old_folder.get(), old_mark);
    throw UpdateError(kNotInstalled);
  }
  // The new files are looked at in the folder unpacked, as held open, whatever its name.
  if (confirm && !confirm(path_through(staged.get()))) {
    staged_mark = mark_folder(staged.get());
    if (exchange_in(parent.get(), staging_name, target_name)) {
      unmark_folder(old_folder.get(), old_mark);
      staged_mark = UniqueFd();
      remove_entry_tree(parent.get(), staging_name, identity_of(made));
    } else {
      unmark_folder(staged.get(), staged_mark);
      unmark_folder(old_folder.get(), old_mark);
    }
    throw UpdateError(kNotInstalled);
  }
  // What cannot be removed now is marked again (its mark went with what could be), for the next
  // start.
  old_mark = UniqueFd();
  if (!remove_entry_tree(parent.get(), staging_name, identity_of(old)) && old_folder)
    old_mark = mark_folder(old_folder.get());
}

void remove_update_leftovers(const fs::path& install_dir) {
  fs::path target = fs::absolute(install_dir).lexically_normal();
  if (target.filename().empty()) target = target.parent_path();
  const std::string base = "." + target.filename().string() + ".update.";
  // As for an install: only where no other account can put, rename or remove a name.
  UniqueFd parent(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent || changeable_by_others(parent.get())) return;
  for (const std::string& name : entry_names(parent.get()).value_or(std::vector<std::string>{})) {
    if (!name.starts_with(base) || name.size() != base.size() + kFreshLetters) continue;
    UniqueFd folder(
        ::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!folder || ::fstat(folder.get(), &status) != 0 || !users_own_folder(folder.get(), status))
      continue;
    // One left empty, by an install killed after it made the folder and before it could mark
    // it, is removed only while it stays empty: an install that marks it meanwhile keeps it.
    const auto listed = entry_names(folder.get());
    if (listed && listed->empty()) {
      ::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR);
      continue;
    }
    // Otherwise only a folder this updater marked, once the install that marked it is gone (its
    // mark unlocked; on a drive without locks, once nothing but the mark is left) and the drive
    // keeps no file of the old program open in it.
    auto mark = entry_status(folder.get(), kLeftoverMark);
    if (!mark || !S_ISREG(mark->st_mode)) continue;
    const auto names = listed.value_or(std::vector<std::string>{});
    if (std::any_of(names.begin(), names.end(), [](const std::string& entry) {
          return entry.starts_with(".fuse_hidden") || entry.starts_with(".nfs");
        }))
      continue;
    UniqueFd held(::openat(folder.get(), kLeftoverMark, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!held) continue;
    if (::flock(held.get(), LOCK_EX | LOCK_NB) != 0 &&
        (errno == EWOULDBLOCK || names != std::vector<std::string>{kLeftoverMark}))
      continue;
    // Let go before the removal: a FUSE drive keeps a file removed while open.
    held = UniqueFd();
    remove_entry_tree(parent.get(), name, identity_of(status));
  }
}

}  // namespace tovu
