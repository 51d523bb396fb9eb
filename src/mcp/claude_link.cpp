#include "mcp/claude_link.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <climits>
#include <deque>
#include <system_error>
#include <vector>

#include "command/app.hpp"
#include "command/command.hpp"
#include "folders/work_dir.hpp"
#include "lib/files.hpp"
#include "lib/json_fields.hpp"
#include "lib/opened_folder.hpp"
#include "lib/text.hpp"
#include "lib/unique_fd.hpp"
#include "lib/written_file.hpp"
#include "run/engine_location.hpp"
#include "settings/output_dir.hpp"

namespace tovu {
namespace fs = std::filesystem;

namespace {

// Claude's file is read and written with members sorted by name at every level.
using SortedJson = nlohmann::json;

std::string couldnt_open(const std::string& why) {
  return "Tovu couldn't open Claude's settings. (" + why + ")";
}

// Claude's settings text as an object; throws CommandError with the sentence.
SortedJson parse_claude_config(const std::string& text) {
  if (!is_valid_utf8(text)) throw CommandError(couldnt_open("the file is not UTF-8 text"));
  if (is_blank(text)) return SortedJson::object();
  // parse_json refuses a depth that copying or writing the file could not bear; a key named
  // twice is refused too, since writing the file back would keep only one of the two.
  if (!read_free_json_text(text)) throw CommandError(kClaudeSettingsUnreadable);
  SortedJson settings = SortedJson::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!settings.is_object()) throw CommandError(kClaudeSettingsUnreadable);
  return settings;
}

SortedJson entry_json(const McpServerEntry& entry) {
  return SortedJson{{"command", entry.command}, {"args", entry.args}, {"env", entry.env}};
}

fs::path beside(const fs::path& config, const char* extension) {
  fs::path other = config;
  return other.replace_extension(extension);
}

// Whether a link or a folder on the way to Claude's settings is one Tovu may go through:
// the user's own or root's.
bool trusted_owner(const struct stat& info) {
  return info.st_uid == ::geteuid() || info.st_uid == 0;
}

// A name as it was found: the folder that holds it (open), the name in that folder, what is
// there (open, none when nothing is), and whether a link was followed to get there.
struct Found {
  UniqueFd folder;
  std::string name;
  UniqueFd thing;
  struct stat info {};
  bool through_link = false;
};

// What was found, or whether the way there was refused (a link of another account) rather
// than not there.
struct Lookup {
  std::optional<Found> found;
  bool refused = false;
};

UniqueFd open_here(int folder, const char* name) {
  return UniqueFd(::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
}

// Follows `path` from the folder `from` one name at a time, opening each without following
// a link: a link is read from what was opened, and followed only when it is the user's or
// root's (as many in a row as the system itself follows). What was found is held open, so a
// name or a link changed afterwards changes nothing. The last name may be missing.
Lookup find_once(UniqueFd from, const fs::path& path) {
  Lookup lookup;
  auto fail = [&](bool refused = false) {
    lookup.refused = refused;
    return std::move(lookup);
  };
  std::deque<std::string> names;
  auto take = [&](const fs::path& more, UniqueFd& folder) {
    std::deque<std::string> parts;
    for (const auto& part : more.relative_path()) parts.push_back(part.string());
    names.insert(names.begin(), parts.begin(), parts.end());
    if (more.is_absolute()) folder = UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  };
  UniqueFd folder = std::move(from);
  take(path, folder);
  bool through_link = false;
  for (int links = 0; !names.empty();) {
    if (!folder) return fail();
    std::string name = std::move(names.front());
    names.pop_front();
    if (name.empty() || name == ".") {
      if (!names.empty()) continue;
      name = ".";
    }
    UniqueFd thing = open_here(folder.get(), name.c_str());
    if (!thing) {
      if (errno == ENOENT && names.empty()) {
        lookup.found = Found{std::move(folder), name, UniqueFd(), {}, through_link};
        return lookup;
      }
      return fail();
    }
    struct stat info {};
    if (::fstat(thing.get(), &info) != 0) return fail();
    if (S_ISLNK(info.st_mode)) {
      if (!trusted_owner(info)) return fail(true);
      if (++links > 40) return fail();
      std::string target(PATH_MAX, '\0');
      ssize_t length = ::readlinkat(thing.get(), "", target.data(), target.size());
      if (length <= 0 || static_cast<size_t>(length) >= target.size()) return fail();
      target.resize(static_cast<size_t>(length));
      take(fs::path(target), folder);
      through_link = true;
      continue;
    }
    if (names.empty()) {
      lookup.found = Found{std::move(folder), name, std::move(thing), info, through_link};
      return lookup;
    }
    if (!S_ISDIR(info.st_mode)) return fail();
    folder = std::move(thing);
  }
  return fail();
}

// Claude's settings as found for this call: the Claude folder, and the settings file in the
// folder that holds it. Only a place no other account can change is found at all: the Claude
// folder and the folder that holds the file the user's or root's and writable by no one else,
// every link on the way the user's or root's, and a file behind a link the user's own.
struct ClaudeSettings {
  UniqueFd claude;  // the Claude folder
  Found file;
};

enum class Place { kFound, kNoFolder, kNotYours };
struct SettingsPlace {
  Place place = Place::kNoFolder;
  std::optional<ClaudeSettings> settings;
};

SettingsPlace find_claude_settings(const fs::path& config) {
  SettingsPlace answer;
  UniqueFd start(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  Lookup folder = find_once(std::move(start), config.parent_path());
  if (!folder.found) {
    answer.place = folder.refused ? Place::kNotYours : Place::kNoFolder;
    return answer;
  }
  if (!folder.found->thing || !S_ISDIR(folder.found->info.st_mode)) return answer;
  answer.place = Place::kNotYours;
  UniqueFd claude = std::move(folder.found->thing);
  if (!only_user_can_change(claude.get())) return answer;
  UniqueFd from(::dup(claude.get()));
  // A link of another account, or one that leads nowhere that can be reached, is no place
  // for the settings.
  Lookup file = find_once(std::move(from), config.filename());
  if (!file.found) return answer;
  Found& found = *file.found;
  if (!only_user_can_change(found.folder.get())) return answer;
  if (found.through_link && found.thing &&
      (!S_ISREG(found.info.st_mode) || found.info.st_uid != ::geteuid())) {
    return answer;
  }
  answer.place = Place::kFound;
  answer.settings = ClaudeSettings{std::move(claude), std::move(*file.found)};
  return answer;
}

// Claude's settings as an object, read from the file found (an empty object when there is
// none yet); throws CommandError with the sentence. `text` receives the bytes read.
SortedJson read_found_settings(const Found& found, std::string& text) {
  if (!found.thing) return SortedJson::object();
  std::error_code error;
  auto read = read_file_text(path_through(found.thing.get()), error);
  if (!read) throw CommandError(couldnt_open(error.message()));
  text = std::move(*read);
  return parse_claude_config(text);
}

// How many times a connect reads Claude's settings again when Claude changed them meanwhile.
constexpr int kClaudeSettingsAttempts = 5;

// Whether the settings file found is still the file read (as a file Tovu wrote is told to be
// still that file), or still no file where there was none.
bool still_as_read(const Found& found) {
  struct stat now {};
  if (::fstatat(found.folder.get(), found.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT && !found.thing;
  return found.thing && still_written(written_json(found.info), now, found.folder.get());
}

// One reading of Claude's settings and the writing of the entry into them (under the connect's
// lock). False, with the settings as they were and nothing left beside them, when Claude changed
// them after they were read; throws CommandError with the sentence on any failure.
bool write_claude_settings(const fs::path& path, const McpServerEntry& entry,
                           const std::function<void()>& after_read) {
  // Claude's folder and the settings file are found once, before anything is read; every
  // step after works in the folders found, so a link changed meanwhile changes nothing.
  SettingsPlace place = find_claude_settings(path);
  if (place.place == Place::kNoFolder) throw CommandError(kNoClaudeDesktop);
  if (!place.settings) throw CommandError(kClaudeSettingsNotYours);
  const int claude = place.settings->claude.get();
  const Found& file = place.settings->file;
  std::string original;
  SortedJson settings = read_found_settings(file, original);
  if (after_read) after_read();

  if (file.thing) {
    // The first copy keeps Claude's settings as they were before Tovu ever changed them: the
    // text just read, beside the settings' name in Claude's folder.
    const std::string kept = beside(path.filename(), ".json.before-tovu").string();
    struct stat look {};
    if (::fstatat(claude, kept.c_str(), &look, AT_SYMLINK_NOFOLLOW) != 0) {
      AtomicWrite copy;
      copy.mode = file.info.st_mode & 07777;
      copy.keep_mode = false;
      // Under one name, which the next connect writes over where a killed one left it.
      copy.temp = path_through(claude, kept + ".tovu-partial");
      if (auto failure = write_file_atomically(path_through(claude, kept), original, copy)) {
        throw CommandError("Tovu couldn't keep a copy of Claude's settings. (" + *failure + ")");
      }
    }
  }

  SortedJson& servers = settings["mcpServers"];
  if (!servers.is_object()) servers = SortedJson::object();
  servers[kMcpServerName] = entry_json(entry);
  std::string text = settings.dump(2, ' ', false, SortedJson::error_handler_t::replace);

  // The new text goes beside the file first, with the file's own permissions (a new file is
  // the user's alone), and then replaces it in one rename, once the file is seen to be still
  // the one read; a link is left in place and the file it leads to is replaced in its own
  // folder. Nothing is left beside it when that fails.
  AtomicWrite how;
  how.mode = 0600;
  how.temp = path_through(file.folder.get(), beside(file.name, ".json.tovu-partial").string());
  const fs::path target = path_through(file.folder.get(), file.name);
  if (auto failure = write_temporary_file(target, text, how)) {
    throw CommandError("Tovu couldn't write Claude's settings. (" + *failure + ")");
  }
  if (!still_as_read(file)) {
    ::unlink(how.temp.c_str());
    return false;
  }
  if (auto failure = rename_over(how.temp, target)) {
    ::unlink(how.temp.c_str());
    throw CommandError("Tovu couldn't write Claude's settings. (" + *failure + ")");
  }
  return true;
}

bool is_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

}  // namespace

std::optional<McpServerEntry> build_mcp_entry(const App& app) {
  auto engine = locate_engine(app);
  if (!engine) return std::nullopt;
  McpServerEntry entry{display_path(*engine), {"mcp"}, {}};
  entry.env["TOVU_WORK_DIR"] = display_path(resolve_work_dir());
  entry.env["TOVU_OUTPUT_DIR"] = display_path(resolve_output_dir());
  if (auto dir = resolve_ffmpeg_dir(app)) entry.env["TOVU_FFMPEG_DIR"] = display_path(*dir);
  if (auto dir = resolve_models_dir(app)) entry.env["TOVU_MODELS_DIR"] = display_path(*dir);
  if (auto dir = resolve_fonts_dir(app)) entry.env["TOVU_FONTS_DIR"] = display_path(*dir);
  if (auto dir = resolve_music_dir(app)) entry.env["TOVU_MUSIC_DIR"] = display_path(*dir);
  entry.env["PYTHONIOENCODING"] = "utf-8";
  entry.env["PYTHONUTF8"] = "1";
  return entry;
}

std::optional<fs::path> claude_config_path() {
  auto config = xdg_config_home();
  if (!config) return std::nullopt;
  return *config / "Claude" / "claude_desktop_config.json";
}

fs::path claude_link_lock_path() {
  return resolve_work_dir() / "claude-link.lock";
}

std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string shell_word(std::string_view text) {
  if (text.empty()) return shell_quote(text);
  for (unsigned char c : text) {
    bool plain = std::isalnum(c) || std::string_view("@%+=:,./-_").find(static_cast<char>(c)) !=
                                        std::string_view::npos;
    if (!plain || c >= 0x80) return shell_quote(text);
  }
  return std::string(text);
}

std::string claude_code_command(const McpServerEntry& entry) {
  std::string line = std::string("claude mcp add --scope user ") + kMcpServerName;
  for (const auto& [name, value] : entry.env) line += " -e " + shell_quote(name + "=" + value);
  line += " -- " + shell_quote(entry.command);
  for (const auto& arg : entry.args) line += " " + shell_word(arg);
  return line;
}

McpSetup mcp_setup(const App& app) {
  auto entry = build_mcp_entry(app);
  auto path = claude_config_path();
  bool present = path && path->has_parent_path() && is_folder(path->parent_path());
  std::string state = "absent";
  if (present) {
    try {
      // Settings Tovu would not write count as no entry, as unreadable ones do.
      SettingsPlace place = find_claude_settings(*path);
      std::string text;
      SortedJson settings =
          place.settings ? read_found_settings(place.settings->file, text) : SortedJson::object();
      auto servers = settings.find("mcpServers");
      if (servers != settings.end() && servers->is_object() && servers->contains(kMcpServerName)) {
        state = entry && (*servers)[kMcpServerName] == entry_json(*entry) ? "connected" : "other";
      }
    } catch (const CommandError&) {
      // Unreadable settings count as no entry.
    }
  }
  McpSetup setup{entry, present, std::move(state), std::nullopt};
  if (entry) setup.claude_code_command = claude_code_command(*entry);
  return setup;
}

void connect_claude_desktop(const App& app, const std::function<void()>& after_read) {
  auto entry = build_mcp_entry(app);
  if (!entry) throw CommandError(kNoPipelineForClaude);
  auto path = claude_config_path();
  if (!path || !path->has_parent_path()) throw CommandError(kNoClaudeSettingsPlace);
  if (!is_folder(path->parent_path())) throw CommandError(kNoClaudeDesktop);
  // Another Tovu connecting at the same time writes the same text beside the settings: one at a
  // time, each reading what the one before wrote.
  std::error_code ec;
  fs::create_directories(resolve_work_dir(), ec);
  std::string lock_error;
  std::optional<FileLock> turn = FileLock::acquire(claude_link_lock_path(), lock_error);
  if (!turn) throw CommandError("Tovu couldn't write Claude's settings. (" + lock_error + ")");
  // Claude rewrites its settings whenever it likes: a change it made after they were read is
  // read again, a few times at most, rather than written over.
  for (int attempt = 0; attempt < kClaudeSettingsAttempts; ++attempt) {
    if (write_claude_settings(*path, *entry, attempt == 0 ? after_read : nullptr)) return;
  }
  throw CommandError(kClaudeSettingsChanging);
}

}  // namespace tovu
