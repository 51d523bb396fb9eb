#include "mcp/claude_link.hpp"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <system_error>

#include "command/app.hpp"
#include "command/command.hpp"
#include "folders/work_dir.hpp"
#include "lib/files.hpp"
#include "lib/json_fields.hpp"
#include "lib/text.hpp"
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

// Claude's settings as an object; throws CommandError with the sentence.
SortedJson read_claude_config(const fs::path& path) {
  std::error_code error;
  auto text = read_file_text(path, error);
  if (!text) {
    if (error == std::errc::no_such_file_or_directory) return SortedJson::object();
    throw CommandError(couldnt_open(error.message()));
  }
  if (!is_valid_utf8(*text)) throw CommandError(couldnt_open("the file is not UTF-8 text"));
  if (is_blank(*text)) return SortedJson::object();
  // parse_json refuses a depth that copying or writing the file could not bear; a key named
  // twice is refused too, since writing the file back would keep only one of the two.
  if (!read_free_json_text(*text)) throw CommandError(kClaudeSettingsUnreadable);
  SortedJson settings = SortedJson::parse(*text, nullptr, /*allow_exceptions=*/false);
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

// The file that holds the settings: the path itself, or, when it is a link (many keep their
// settings in a folder of their own and link them here), the file the link leads to, so that
// the link stays and what it leads to changes.
fs::path file_behind(const fs::path& path) {
  fs::path file = path;
  // As many links in a row as the system itself follows.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(file, error))) break;
    fs::path next = fs::read_symlink(file, error);
    if (error) break;
    file = next.is_absolute() ? next : file.parent_path() / next;
  }
  return file;
}

// Whether this user may have Tovu write `file`, the end of a link: a file of the user's own,
// or, where there is none yet, a name in a folder of the user's own. Whatever else a link
// leads to (another user's file or folder, something that is no plain file) is left alone.
bool ours_to_write(const fs::path& file) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) == 0) return S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
  if (errno != ENOENT) return false;
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid();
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
      SortedJson settings = read_claude_config(*path);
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

void connect_claude_desktop(const App& app) {
  auto entry = build_mcp_entry(app);
  if (!entry) throw CommandError(kNoPipelineForClaude);
  auto path = claude_config_path();
  if (!path || !path->has_parent_path()) throw CommandError(kNoClaudeSettingsPlace);
  if (!is_folder(path->parent_path())) throw CommandError(kNoClaudeDesktop);
  const fs::path file = file_behind(*path);
  if (file != *path && !ours_to_write(file)) throw CommandError(kClaudeSettingsNotYours);
  SortedJson settings = read_claude_config(*path);

  std::error_code error;
  if (fs::is_regular_file(*path, error)) {
    // The first copy keeps Claude's settings as they were before Tovu ever changed them.
    fs::path kept = beside(*path, ".json.before-tovu");
    std::error_code look;
    if (!fs::exists(fs::symlink_status(kept, look))) {
      std::error_code copy_error;
      fs::copy_file(*path, kept, fs::copy_options::none, copy_error);
      if (copy_error) {
        throw CommandError("Tovu couldn't keep a copy of Claude's settings. (" +
                           copy_error.message() + ")");
      }
    }
  }

  SortedJson& servers = settings["mcpServers"];
  if (!servers.is_object()) servers = SortedJson::object();
  servers[kMcpServerName] = entry_json(*entry);
  std::string text = settings.dump(2, ' ', false, SortedJson::error_handler_t::replace);

  // The new text goes beside the file first, with the file's own permissions (a new file is
  // the user's alone), and then replaces it in one rename; a link is left in place and the file
  // it leads to is replaced in its own folder. Nothing is left beside it when that fails.
  AtomicWrite how;
  how.mode = 0600;
  how.temp = beside(file, ".json.tovu-partial");
  if (auto failure = write_file_atomically(file, text, how)) {
    throw CommandError("Tovu couldn't write Claude's settings. (" + *failure + ")");
  }
}

}  // namespace tovu
