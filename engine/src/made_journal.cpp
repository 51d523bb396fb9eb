/*
 * Keeps one file of JSON lines for the running process, a line for each file about to get its
 * final name, and clears up after processes that ended without taking theirs away. note_made opens
 * and locks the notes on first use, then appends and syncs; end_made_notes unlinks them.
 * settle_dead_notes walks the same folder and takes a lock it can get as the sign of a dead job.
 * The process's own notes live in one static, shared by all three.
 */
#include "made_journal.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "files.hpp"
#include "lib/digest.hpp"
#include "lib/files.hpp"
#include "lib/json.hpp"
#include "lib/opened_folder.hpp"
#include "lib/sqlite.hpp"
#include "lib/written_file.hpp"
#include "output.hpp"
#include "proc.hpp"

namespace tovu::standin {
namespace {

fs::path notes_folder() {
  return work_dir() / "cache" / "made";
}

// This job's notes, made on its first file and locked while it lives.
struct OwnNotes {
  UniqueFd fd;
  fs::path path;
  int slot = -1;  // a stop takes the notes away with the files they name
};
OwnNotes& own_notes() {
  static OwnNotes notes;
  return notes;
}

// Device and inode tell the folder whatever path led to it. Null, when fstat fails, makes
// settle_dead_notes leave every note alone.
Json folder_identity(int folder) {
  struct stat st {};
  if (::fstat(folder, &st) != 0) return nullptr;
  return {{"device", static_cast<uint64_t>(st.st_dev)},
          {"inode", static_cast<uint64_t>(st.st_ino)}};
}

// A line counts once its newline is there, so a last line cut off by a kill is left out, as is one
// that is no JSON object.
std::vector<Json> read_notes(int fd) {
  std::string text;
  char buffer[4096];
  ::lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {};
    text.append(buffer, static_cast<size_t>(n));
  }
  std::vector<Json> notes;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    Json note = Json::parse(text.substr(start, end - start), nullptr, false);
    if (note.is_object()) notes.push_back(std::move(note));
  }
  return notes;
}

std::string file_name_of(const std::string& path) {
  return fs::path(path).filename().string();
}

// Whether any record names a file called `name`: a run's cut or its captions, a still, or a
// saved clip's video, captions or editor file in a clips file (set aside ones too). Where the
// records cannot be read, every name counts as named.
bool named_by_a_record(const std::string& name) {
  try {
    const fs::path database = work_dir() / "tovu.db";
    std::error_code ec;
    if (fs::exists(database, ec)) {
      sql::Database db(database.string(), SQLITE_OPEN_READONLY);
      auto cuts = db.prepare("SELECT cut_path FROM runs WHERE cut_path IS NOT NULL");
      while (cuts.step()) {
        fs::path cut = cuts.text(0);
        // The order matters: replace_extension changes `cut` in place. A cut_path ending in a.mp4
        // matches a.mp4 first, then a.srt.
        if (cut.filename() == name || cut.replace_extension(".srt").filename() == name) return true;
      }
      auto stills = db.prepare("SELECT output_path FROM stills WHERE output_path IS NOT NULL");
      while (stills.step())
        if (file_name_of(stills.text(0)) == name) return true;
    }
    for (const fs::path& folder : {work_dir() / "clips", work_dir() / "clips" / "deleted"}) {
      // A folder that is not there sets `ec`, so the loop does not run and names nothing.
      for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".json") continue;
        auto text = read_file_text(it->path());
        if (!text) return true;
        if (any_saved_file(Json::parse(*text, nullptr, false),
                           [&](const Json&, const Json&, const char*, const std::string& path) {
                             return file_name_of(path) == name;
                           }))
          return true;
      }
    }
  } catch (const std::exception&) {
    return true;
  }
  return false;
}

}  // namespace

void note_made(int folder, const std::string& name, const struct stat& file) {
  OwnNotes& notes = own_notes();
  if (!notes.fd) {
    std::error_code ec;
    fs::create_directories(notes_folder(), ec);
    const fs::path path = notes_folder() / (std::to_string(::getpid()) + "-" +
                                            random_hex(6).value_or("0") + ".jsonl");
    // The lock goes when the descriptor closes, also when the process is killed. O_CLOEXEC keeps a
    // tool the job starts from inheriting the descriptor, and with it a lock that would outlive
    // the job.
    UniqueFd fd(
        ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      throw JobError{1, work_folder_refused_text(kWorkFilesNotSaved, errno)
                            .value_or(std::string(kWorkFilesNotSaved) + ".")};
    }
    notes = {std::move(fd), path, register_temp(path)};
  }
  const Json note = {
      {"folder", folder_identity(folder)}, {"name", name}, {"file", written_json(file)}};
  int error = write_all(notes.fd.get(), to_compact(note) + "\n");
  // Without the sync the note could still be in the system's buffers when the file it speaks of is
  // already in place.
  if (error == 0 && ::fsync(notes.fd.get()) != 0) error = errno;
  if (error != 0) {
    throw JobError{1, work_folder_refused_text(kWorkFilesNotSaved, error)
                          .value_or(std::string(kWorkFilesNotSaved) + ".")};
  }
}

// Does nothing when no file was noted. The name is unlinked before the assignment closes the
// descriptor, so no other job finds these notes by name with the lock gone.
void end_made_notes() {
  OwnNotes& notes = own_notes();
  if (!notes.fd) return;
  ::unlink(notes.path.c_str());
  unregister_temp(notes.slot);
  notes = {};
}

void settle_dead_notes(int folder) {
  const Json here = folder_identity(folder);
  if (here.is_null()) return;
  std::error_code ec;
  for (fs::directory_iterator it(notes_folder(), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path() == own_notes().path || it->path().extension() != ".jsonl") continue;
    UniqueFd fd(::open(it->path().c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    // A live job holds its notes locked; a drive without locks keeps every note.
    if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    std::vector<Json> rest;
    for (const Json& note : read_notes(fd.get())) {
      // A note for another folder stays for a job that writes there.
      if (note.value("folder", Json()) != here || !note.contains("name") ||
          !note["name"].is_string()) {
        rest.push_back(note);
        continue;
      }
      const std::string name = note["name"].get<std::string>();
      const auto there = entry_status(folder, name);
      // A note is kept here just when the file is still the one written, no record names it and
      // its removal did not go through. If it is gone, replaced or recorded, there is nothing left
      // to do and the note is dropped.
      if (there && S_ISREG(there->st_mode) &&
          still_written(note.value("file", Json()), *there, folder) && !named_by_a_record(name) &&
          !remove_entry_tree(folder, name, identity_of(*there)))
        rest.push_back(note);
    }
    if (rest.empty()) {
      ::unlink(it->path().c_str());
      continue;
    }
    std::string text;
    for (const Json& note : rest) text += to_compact(note) + "\n";
    // Reading left the offset at the old end, say 300; without the seek the new text would start
    // there, behind a gap of zero bytes.
    if (::ftruncate(fd.get(), 0) == 0 && ::lseek(fd.get(), 0, SEEK_SET) == 0)
      write_all(fd.get(), text);
  }
}

}  // namespace tovu::standin
