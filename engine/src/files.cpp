#include "files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "folders/work_dir.hpp"
#include "lib/digest.hpp"
#include "lib/opened_folder.hpp"
#include "lib/paths.hpp"
#include "lib/text.hpp"
#include "made_journal.hpp"
#include "naming/folder_name.hpp"
#include "output.hpp"
#include "proc.hpp"

namespace tovu::standin {
namespace {

constexpr const char* kPartialPrefix = kJobPartialPrefix;

std::string system_text(int error_number) {
  return std::system_category().message(error_number);
}

std::string not_saved_text(const std::string& name, int error) {
  return drive_refused_text(name, error)
      .value_or("Tovu couldn't save " + name + " (" + system_text(error) + ").");
}

UniqueFd duplicate(int fd) {
  return UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
}

// Locks what `fd` holds for as long as it is open, without waiting: Locked, Held by someone
// else, or Unlockable on a drive that has no such locks (what is made there is never taken for
// a dead job's).
enum class LockNow { Locked, Held, Unlockable };
LockNow try_lock(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? LockNow::Held : LockNow::Unlockable;
  }
  return LockNow::Locked;
}
// True when this job may go on with what it made: locked, or on a drive without locks.
bool lock_now(int fd) {
  return try_lock(fd) != LockNow::Held;
}

// Whether `name` in the folder is still the very entry `fd` holds.
bool still_there(int folder, const std::string& name, int fd) {
  struct stat held {};
  auto there = entry_status(folder, name);
  return there && ::fstat(fd, &held) == 0 && identity_of(*there) == identity_of(held);
}

// A partial file or a claim made by a job is locked by it for as long as the job lives (made
// with O_CLOEXEC, so no tool it runs keeps it): one found unlocked was left by a job that
// died, however it died. Removes such an entry (a folder with everything in it), never
// following a link; true when it is gone.
void remove_entry(int folder, const std::string& name);
bool remove_if_dead(int folder, const std::string& name) {
  UniqueFd held = left_by_dead_job(folder, name);
  if (!held) return errno == ENOENT;
  remove_entry(folder, name);
  return true;
}

}  // namespace

fs::path work_dir() {
  return resolve_work_dir();
}

fs::path output_root() {
  auto out = env_text("TOVU_OUTPUT_DIR");
  if (out && !out->empty() && (*out)[0] == '/') return fs::path(*out);
  return work_dir() / "out";
}

std::optional<std::string> work_folder_refused_text(const std::string& what, int error) {
  const std::string drive =
      ": the drive Tovu's work folder \u201C" + work_dir().string() + "\u201D is on ";
  if (error == ENOSPC || error == EDQUOT)
    return what + drive + "is full. Make room there and try again.";
  if (error == EROFS) return what + drive + "can only be read.";
  if (error == ENOTCONN || error == ENODEV || error == EIO || error == ENXIO)
    return what + drive + "went away.";
  return std::nullopt;
}

fs::path held_path(int fd, const std::string& name) {
  fs::path path = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd);
  return name.empty() ? path : path / name;
}

UniqueFd walk_to_folder(const fs::path& path, std::error_code& error) {
  UniqueFd walked = open_folder_walked(path, FollowLinks::WhereHeld, error);
  if (!walked) return walked;
  UniqueFd fd(::open(path_through(walked.get()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) error = std::error_code(errno, std::system_category());
  return fd;
}

namespace {

HeldFolder hold_folder_making(const fs::path& path) {
  // Walked one name at a time, following only a link no other account could have put; a folder
  // missing on the way is made inside the one above, held open.
  std::error_code ec;
  UniqueFd fd = walk_to_folder(path, ec);
  if (!fd && ec == std::errc::no_such_file_or_directory && path.has_filename() &&
      path.has_parent_path() && path.parent_path() != path) {
    HeldFolder parent = hold_folder_making(path.parent_path());
    const std::string name = path.filename().string();
    if (::mkdirat(parent.fd.get(), name.c_str(), 0755) != 0 && errno != EEXIST) {
      // A drive that is full or can only be read is named as such.
      if (auto text = drive_refused_text(path, errno)) throw JobError{1, *text};
      ec = std::error_code(errno, std::system_category());
    } else {
      fd = UniqueFd(::openat(parent.fd.get(), name.c_str(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!fd) ec = std::error_code(errno, std::system_category());
    }
  }
  if (!fd && ec == changeable_route_error()) {
    throw JobError{1, "Another account on this computer can change a folder on the way to \u201C" +
                          path.string() + "\u201D, so Tovu won't write there."};
  }
  if (!fd) {
    if (ec.category() == std::system_category())
      if (auto text = drive_refused_text(path, ec.value())) throw JobError{1, *text};
    throw JobError{1, "Tovu couldn't open the folder \u201C" + path.string() + "\u201D (" +
                          ec.message() + ")."};
  }
  return HeldFolder{std::move(fd), path};
}

}  // namespace

HeldFolder hold_folder(const fs::path& path) {
  // On a drive that is not plugged in (a link on the way to it followed) nothing is made: the
  // sentence names the folder asked for and the drive, never the drive's own folder as the one
  // Tovu couldn't make.
  std::error_code ec;
  if (UniqueFd there = walk_to_folder(path, ec)) return HeldFolder{std::move(there), path};
  // The work folder's own folders are never a drive's, though one of them is named "media".
  if (!is_within(path, work_dir()) && unplugged_drive(path))
    throw JobError{1, drive_refused_text(path, ENOENT).value()};
  return hold_folder_making(path);
}

namespace {

std::optional<HeldFolder> opened_own_folder(const HeldFolder& parent, const std::string& name) {
  UniqueFd fd(
      ::openat(parent.fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return std::nullopt;
  // A folder of the user's own is used through the folder held open, whatever mode the drive
  // shows for it: made just now, or found (made by an earlier job). On a drive of the user's
  // alone, or one whose owners the mount sets, the owner shown is the drive's to say.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !users_own_folder(fd.get(), st)) return std::nullopt;
  return HeldFolder{std::move(fd), parent.path / name};
}

}  // namespace

std::optional<HeldFolder> own_folder(const HeldFolder& parent, const std::string& name,
                                     bool make, int* not_made) {
  // Made without group or other write: the umask only takes bits away, a default ACL is
  // masked by the group bits, and a setgid parent only lends its group.
  int error = 0;
  if (make) {
    if (::mkdirat(parent.fd.get(), name.c_str(), 0755) == 0)
      note_folder_made(parent, name);
    else if (errno != EEXIST)
      error = errno;
  }
  auto folder = opened_own_folder(parent, name);
  // Only a folder that could not be made and is not there either is the drive's doing.
  if (!folder && error != 0 && not_made && !entry_status(parent.fd.get(), name)) *not_made = error;
  return folder;
}

std::optional<HeldFolder> own_folder_made(const HeldFolder& parent, const std::string& name) {
  return opened_own_folder(parent, name);
}

namespace {

// The folders this job made, each as the folder held open above it and its name there.
std::vector<std::pair<UniqueFd, std::string>>& folders_made() {
  static std::vector<std::pair<UniqueFd, std::string>> made;
  return made;
}

}  // namespace

void note_folder_made(const HeldFolder& parent, const std::string& name) {
  folders_made().emplace_back(duplicate(parent.fd.get()), name);
  register_made_folder(folders_made().back().first.get(), name);
}

void settle_folders_made(bool failed) {
  auto& made = folders_made();
  forget_made_folders();
  // The last made first, so a folder is empty of those made inside it; the removal itself
  // refuses a folder with anything in it.
  for (auto it = made.rbegin(); failed && it != made.rend(); ++it) {
    if (it->first) ::unlinkat(it->first.get(), it->second.c_str(), AT_REMOVEDIR);
  }
  made.clear();
}

void refuse_folder(const fs::path& folder) {
  throw JobError{1, "Another account on this computer can change the folder \u201C" +
                        folder.string() + "\u201D, so Tovu won't write there."};
}

HeldFolder own_folder_or_fail(const HeldFolder& parent, const std::string& name) {
  int not_made = 0;
  auto folder = own_folder(parent, name, true, &not_made);
  if (folder) return std::move(*folder);
  if (not_made == 0) refuse_folder(parent.path / name);
  if (auto text = drive_refused_text(parent.path / name, not_made)) throw JobError{1, *text};
  throw JobError{1, "Tovu couldn't make the folder \u201C" + (parent.path / name).string() +
                        "\u201D (" + system_text(not_made) + ")."};
}

PartialFile::PartialFile(const HeldFolder& folder, std::string name, NameUse use)
    : name_(std::move(name)) {
  make(folder.fd.get(), folder.path, use);
}

PartialFile::PartialFile(const fs::path& target) : name_(target.filename().string()) {
  HeldFolder folder = hold_folder(target.parent_path());
  make(folder.fd.get(), folder.path, NameUse::Replace);
}

void PartialFile::make(int folder, const fs::path& folder_path, NameUse use) {
  folder_ = duplicate(folder);
  target_ = folder_path / name_;
  // What dead jobs left in the folder goes first, once per folder in this job.
  if (folder_) remove_dead_partials(folder_.get());
  if (use == NameUse::New && folder_) {
    // The name is claimed by a mark beside it, made exclusively and locked while this job
    // lives: a job that sees the name or a live mark takes another. A mark left by a job that
    // died (cancelled, killed, the power gone) is unlocked, and goes.
    claim_name_ = std::string(kPartialPrefix) + "claim-" + name_;
    for (int attempt = 0; attempt < 100 && !claim_; ++attempt) {
      if (entry_status(folder_.get(), name_)) throw NameTaken{};
      claim_ = UniqueFd(::openat(folder_.get(), claim_name_.c_str(),
                                 O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (!claim_ && errno == EEXIST) {
        if (!remove_if_dead(folder_.get(), claim_name_)) throw NameTaken{};
        continue;
      }
      if (!claim_) throw JobError{1, not_saved_text(name_, errno)};
      // Taken for a dead job's by another before it was locked: made again.
      if (!lock_now(claim_.get()) || !still_there(folder_.get(), claim_name_, claim_.get()))
        claim_ = UniqueFd();
    }
    if (!claim_) throw NameTaken{};
    claim_slot_ = register_temp(held_path(folder_.get(), claim_name_));
    if (entry_status(folder_.get(), name_)) {
      drop_claim();
      throw NameTaken{};
    }
  }
  const std::string stem = kPartialPrefix + std::to_string(::getpid()) + "-";
  // The partial file is known by its head alone: of a name that fills what the drive allows (one
  // the user gave, or an older Tovu's) it keeps what fits, cut at a character's edge.
  const size_t longest = longest_name_bytes(folder_.get());
  for (int attempt = 0; attempt < 100 && !file_; ++attempt) {
    partial_name_ = stem + random_hex(6).value_or(std::to_string(attempt)) + "-";
    partial_name_ += utf8_prefix(name_, longest > partial_name_.size()
                                            ? longest - partial_name_.size() : 0);
    file_ = UniqueFd(::openat(folder_.get(), partial_name_.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file_ && errno != EEXIST) break;
    // Locked while this job lives, so that no other job takes it for a dead job's; one removed
    // as such before it was locked is made again under another name.
    if (file_ &&
        (!lock_now(file_.get()) || !still_there(folder_.get(), partial_name_, file_.get()))) {
      file_ = UniqueFd();
      errno = EEXIST;
    }
  }
  if (!folder_ || !file_) {
    int error = errno;
    drop_claim();
    throw JobError{1, not_saved_text(name_, error)};
  }
  path_ = held_path(file_.get());
  slot_ = register_temp(held_path(folder_.get(), partial_name_));
}

void PartialFile::drop_claim() {
  struct stat claimed {};
  auto there = claim_ ? entry_status(folder_.get(), claim_name_) : std::nullopt;
  if (there && ::fstat(claim_.get(), &claimed) == 0 && identity_of(*there) == identity_of(claimed))
    ::unlinkat(folder_.get(), claim_name_.c_str(), 0);
  claim_ = UniqueFd();
  unregister_temp(claim_slot_);
  claim_slot_ = -1;
}

PartialFile::~PartialFile() {
  if (!done_) ::unlinkat(folder_.get(), partial_name_.c_str(), 0);
  drop_claim();
  unregister_temp(slot_);
}

void PartialFile::write(const std::string& bytes) {
  int error = 0;
  if (auto kept = mode_kept_by(held_path(folder_.get(), name_))) {
    if (::fchmod(file_.get(), *kept) != 0) error = errno;
  }
  if (error == 0) error = write_all(file_.get(), bytes);
  if (error == 0 && ::fsync(file_.get()) != 0) error = errno;
  if (error != 0) {
    // A file of Tovu's own in its work folder is no file the user knows: the folder is named.
    auto refused = is_within_lexically(target_, work_dir())
                       ? work_folder_refused_text(kWorkFilesNotSaved, error)
                       : drive_refused_text(name_, error);
    throw JobError{1, refused.value_or("Tovu couldn't write " + name_ + " (" +
                                       system_text(error) + ").")};
  }
  whole_ = true;
}

void mark_read_back(PartialFile& file) { file.whole_ = true; }

int PartialFile::removed_unless_recorded() const {
  return register_temp(held_path(folder_.get(), name_));
}

std::optional<struct stat> PartialFile::made_status() const {
  struct stat st {};
  if (!file_ || ::fstat(file_.get(), &st) != 0) return std::nullopt;
  return st;
}

void PartialFile::commit() {
  // A make that skipped the read-back is a fault of the engine's, never the user's file.
  if (!whole_) throw std::logic_error("a made file was not read back before it replaced " + name_);
  // Only the file made here goes under the name: whatever else took the partial name stays.
  struct stat mine {};
  auto there = entry_status(folder_.get(), partial_name_);
  int error = 0;
  if (::fstat(file_.get(), &mine) != 0) {
    error = errno;
  } else if (!there || identity_of(*there) != identity_of(mine)) {
    error = ESTALE;
  } else {
    // Noted first, outside the work folder: a job killed before its record names the file
    // leaves the note, and the next job writing here takes the file away.
    if (!is_within_lexically(target_, work_dir())) note_made(folder_.get(), name_, mine);
    if (claim_) {
      // A name claimed is never taken from a file that came there meanwhile.
      error = move_entry(folder_.get(), partial_name_, folder_.get(), name_, identity_of(mine));
    } else if (::renameat(folder_.get(), partial_name_.c_str(), folder_.get(), name_.c_str()) !=
               0) {
      error = errno;
    }
  }
  if (error != 0) {
    throw JobError{1, "Tovu couldn't save " + name_ + " (" + system_text(error) + ")."};
  }
  ::fsync(folder_.get());
  done_ = true;
  unregister_temp(slot_);
  slot_ = -1;
  drop_claim();
}

ScratchDir::ScratchDir() {
  static int made = 0;
  dir_ = work_dir() / "cache" /
         (kPartialPrefix + std::to_string(::getpid()) + "-scratch" + std::to_string(++made));
  std::error_code ec;
  // What dead jobs left in the cache (a job killed with the app leaves its scratch folder)
  // goes first, as in every folder a job writes in.
  fs::create_directories(dir_.parent_path(), ec);
  if (UniqueFd cache{::open(dir_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)})
    remove_dead_partials(cache.get());
  // Locked while the job lives, as a partial file is: no other job takes it for a dead job's.
  for (int attempt = 0; attempt < 10 && !held_; ++attempt) {
    fs::create_directories(dir_, ec);
    if (ec)
      throw JobError{1, work_folder_refused_text(kWorkFilesNotSaved, ec.value())
                            .value_or("Tovu couldn't make room for its working files (" +
                                      ec.message() + ").")};
    held_ = UniqueFd(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat there {}, held {};
    if (held_ && (!lock_now(held_.get()) || ::stat(dir_.c_str(), &there) != 0 ||
                  ::fstat(held_.get(), &held) != 0 || identity_of(there) != identity_of(held)))
      held_ = UniqueFd();
  }
  if (!held_) throw JobError{1, "Tovu couldn't make room for its working files."};
  slots_.push_back(register_temp(dir_, true));
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  fs::remove_all(dir_, ec);
  for (int slot : slots_) unregister_temp(slot);
}

fs::path ScratchDir::file(const std::string& name) {
  fs::path path = dir_ / name;
  slots_.push_back(register_temp(path));
  return path;
}

void write_file_atomic(const fs::path& target, const std::string& bytes) {
  PartialFile partial(target);
  partial.write(bytes);
  partial.commit();
}

void write_file_atomic(const HeldFolder& folder, const std::string& name,
                       const std::string& bytes, NameUse use) {
  PartialFile partial(folder, name, use);
  partial.write(bytes);
  partial.commit();
}

namespace {

// Removes what `name` in the folder is, a folder with everything in it, never following a link.
void remove_entry(int folder, const std::string& name) {
  auto status = entry_status(folder, name);
  if (!status) return;
  if (S_ISDIR(status->st_mode)) {
    std::error_code ec;
    UniqueFd inside(
        ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (inside) {
      for (const auto& child : entry_names(inside.get()).value_or(std::vector<std::string>{}))
        remove_entry(inside.get(), child);
    }
    ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
  } else {
    ::unlinkat(folder, name.c_str(), 0);
  }
}

// The folders swept in this job, by identity.
std::vector<FileIdentity>& swept_folders() {
  static std::vector<FileIdentity> swept;
  return swept;
}

void remove_stale_in(int folder) {
  const auto now = std::chrono::system_clock::now();
  for (const auto& name : entry_names(folder).value_or(std::vector<std::string>{})) {
    if (name.rfind(kPartialPrefix, 0) != 0) continue;
    auto status = entry_status(folder, name);
    if (!status) continue;
    auto written = std::chrono::system_clock::from_time_t(status->st_mtim.tv_sec);
    if (now - written < std::chrono::hours(1)) continue;
    // A job that has run for hours still holds what it made long ago (a claim, a scratch
    // folder written at its start): only what no live job locks goes.
    UniqueFd entry(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (entry && try_lock(entry.get()) == LockNow::Held) continue;
    remove_entry(folder, name);
  }
}

UniqueFd child_folder(int folder, const std::string& name) {
  return UniqueFd(
      ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace

void remove_dead_partials(int folder) {
  struct stat status {};
  if (::fstat(folder, &status) != 0) return;
  auto& swept = swept_folders();
  if (std::find(swept.begin(), swept.end(), identity_of(status)) != swept.end()) return;
  swept.push_back(identity_of(status));
  for (const auto& name : entry_names(folder).value_or(std::vector<std::string>{})) {
    if (name.rfind(kPartialPrefix, 0) == 0) remove_if_dead(folder, name);
  }
  settle_dead_notes(folder);
}

void remove_stale_partials() {
  fs::path work = work_dir();
  if (UniqueFd top{::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)}) {
    remove_stale_in(top.get());
    for (const char* sub : {"clips", "cache"}) {
      if (UniqueFd folder = child_folder(top.get(), sub)) remove_stale_in(folder.get());
    }
    // A job killed with the app leaves its scratch folder in the cache: it goes with the next
    // job of any kind, whatever its age, as what a dead job left goes wherever a job writes.
    if (UniqueFd cache = child_folder(top.get(), "cache")) remove_dead_partials(cache.get());
    for (const char* parent : {"media", "cache/premade"}) {
      UniqueFd holder(::openat(top.get(), parent, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!holder) continue;
      for (const auto& name : entry_names(holder.get()).value_or(std::vector<std::string>{})) {
        if (UniqueFd folder = child_folder(holder.get(), name)) remove_stale_in(folder.get());
      }
    }
  }
  // The output folder is not looked at here: a job that writes there clears what dead jobs
  // left in each folder it writes in (remove_dead_partials), and one that does not never waits
  // for a drive that has stopped answering.
}

}  // namespace tovu::standin
