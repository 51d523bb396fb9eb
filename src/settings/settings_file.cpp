/*
 * Moves the settings record between settings.json and memory. Both loaders start from the
 * defaults, put the parsed file in their place when there is one, and migrate the result; they
 * differ in what a failure does. Edits go through change_settings_if, which takes the in-process
 * mutex, then the lock file, and only then loads, so each edit starts from the newest saved
 * record. save_settings takes neither lock itself, so code that edits a loaded record needs one of
 * the change functions around it.
 */
#include "settings/settings_file.hpp"
#include "settings/settings_migrations.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "command/command.hpp"
#include "folders/work_dir.hpp"
#include "lib/files.hpp"

namespace tovu {
namespace fs = std::filesystem;

namespace {

// Not recursive: a change callback that starts another change on the same thread would wait for
// itself.
std::mutex& settings_write_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

fs::path settings_path() {
  return resolve_work_dir() / "settings.json";
}

Settings parse_settings(std::string_view bytes) {
  // The parser would skip a byte-order mark silently; the file format has none.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    throw SettingsParseError("the file begins with a byte-order mark");
  }
  ParsedJson parsed = parse_json(bytes);
  if (!parsed.ok) throw SettingsParseError(parsed.error.empty() ? "not JSON" : parsed.error);
  try {
    return read_settings(parsed.root, parsed.repeated);
  } catch (const RecordError& e) {
    // Turned into the same type as a syntax error, so the loaders have one exception to catch.
    throw SettingsParseError(e.what());
  }
}

std::string settings_text(const Settings& settings) {
  // The replace handler writes U+FFFD for bytes that are not valid UTF-8, where the default
  // handler would throw and block the save.
  return to_json(settings).dump(2, ' ', false, Json::error_handler_t::replace);
}

Settings load_settings() {
  auto bytes = read_file_text(settings_path());
  Settings settings = default_settings();
  if (bytes) {
    try {
      settings = parse_settings(*bytes);
    } catch (const SettingsParseError&) {
      settings = default_settings();
    }
  }
  migrate_settings(settings);
  return settings;
}

Settings load_settings_strict() {
  std::error_code error;
  auto bytes = read_file_text(settings_path(), error);
  Settings settings = default_settings();
  if (!bytes) {
    // Only a missing file counts as a first run. Were a permission error treated alike, the save
    // that follows would put the defaults over the user's existing settings.
    if (error != std::errc::no_such_file_or_directory) {
      throw CommandError("Your settings could not be read. (" + error.message() + ")");
    }
  } else {
    try {
      settings = parse_settings(*bytes);
    } catch (const SettingsParseError& e) {
      throw CommandError(std::string("Your settings file could not be read (") + e.what() +
                         "), so it was left alone.");
    }
  }
  migrate_settings(settings);
  return settings;
}

void save_settings(const Settings& settings) {
  fs::path path = settings_path();
  std::error_code error;
  create_private_folders(path.parent_path(), error);
  if (error) throw CommandError(error.message());
  AtomicWrite how;
  how.mode = 0600;  // readable by the user only, even when the old file was not
  how.keep_mode = false;
  if (auto failure = write_file_atomically(path, settings_text(settings), how)) {
    throw CommandError(*failure);
  }
}

Settings change_settings(const std::function<void(Settings&)>& change) {
  Settings changed;
  change_settings_if([&](Settings& settings) {
    change(settings);
    // Copied before the save, but returned only after it: if the save throws, the caller gets the
    // exception and no record.
    changed = settings;
    return true;
  });
  return changed;
}

bool change_settings_if(const std::function<bool(Settings&)>& change) {
  std::lock_guard lock(settings_write_lock());
  // Other processes (several windows, the command line) change the same file: the lock
  // beside it keeps their load, change and save cycles apart too.
  fs::path path = settings_path();
  std::error_code error;
  // The lock file lies in this folder, so on a first run the folder must exist before the lock can
  // be taken.
  create_private_folders(path.parent_path(), error);
  if (error) throw CommandError(error.message());
  std::string lock_error;
  auto file_lock = FileLock::acquire(lock_path_for(path), lock_error);
  if (!file_lock) throw CommandError(lock_error);
  Settings settings = load_settings_strict();
  if (!change(settings)) return false;
  save_settings(settings);
  return true;
}

std::map<std::string, Forgotten> load_forgotten_map() {
  return load_settings().forgotten;
}
std::map<std::string, ProjectName> load_project_names() {
  return load_settings().project_names;
}

void create_private_folders(const fs::path& folder, std::error_code& error) {
  error.clear();
  if (folder.empty()) return;
  std::vector<fs::path> missing;
  // Collects the missing folders from the deepest up to the first that exists. With only /a
  // present, /a/b/c gives /a/b/c then /a/b, and the loop below creates them in reverse, parents
  // first.
  for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
    struct stat st {};
    if (::stat(at.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        error = std::make_error_code(std::errc::not_a_directory);
        return;
      }
      break;
    }
    if (errno != ENOENT) {
      error = std::error_code(errno, std::system_category());
      return;
    }
    missing.push_back(at);
    // The parent of "/" is "/" itself, so the path never becomes empty and the loop needs this
    // second way out.
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // EEXIST is accepted because another process may create the folder between the stat above and
    // this call.
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
      error = std::error_code(errno, std::system_category());
      return;
    }
  }
}

}  // namespace tovu
