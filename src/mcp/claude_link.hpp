#pragma once
// The link to Claude Desktop: the engine registered as the MCP server "tovu" in Claude
// Desktop's settings file (claude_desktop_config.json in the folder Claude of the XDG config
// home), and the command line that registers it with Claude Code.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json.hpp"
#include "lib/json_fields.hpp"

namespace tovu {

struct App;

inline constexpr const char* kMcpServerName = "tovu";
inline constexpr const char* kNoPipelineForClaude =
    "Tovu couldn't find its own pipeline to offer Claude.";
inline constexpr const char* kNoClaudeSettingsPlace =
    "Tovu couldn't find where Claude keeps its settings.";
inline constexpr const char* kNoClaudeDesktop =
    "Claude desktop isn't on this computer. Install it, open it once, then try again.";
inline constexpr const char* kClaudeSettingsUnreadable =
    "Claude's settings file isn't one Tovu can read, so it was left alone.";
inline constexpr const char* kClaudeSettingsChanging =
    "Claude kept changing its settings while Tovu wrote them, so they were left alone.";
inline constexpr const char* kClaudeSettingsNotYours =
    "Claude's settings file leads to a place that isn't yours, so it was left alone.";

// The server entry: the engine with the single argument "mcp" and the app's folders in its
// environment (names in ascending byte order).
struct McpServerEntry {
  std::string command;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  static void fields(auto& self, auto&& field) {
    field("command", self.command);
    field("args", self.args);
    field("env", self.env);
  }
};

// How Tovu's MCP server is set up for Claude: the entry (none without an engine), whether
// Claude Desktop is there, how its settings stand ("absent", "connected" or "other"), and the
// line that adds the server to Claude Code.
struct McpSetup {
  std::optional<McpServerEntry> server;
  bool claude_desktop = false;
  std::string claude_desktop_state = "absent";
  std::optional<std::string> claude_code_command;
  static void fields(auto& self, auto&& field) {
    field("server", self.server);
    field("claudeDesktop", self.claude_desktop);
    field("claudeDesktopState", self.claude_desktop_state);
    field("claudeCodeCommand", self.claude_code_command);
  }
};

// The entry, or none when the engine is not found.
std::optional<McpServerEntry> build_mcp_entry(const App& app);
// claude_desktop_config.json in the folder Claude of the XDG config home; none without one.
std::optional<std::filesystem::path> claude_config_path();
// The lock every Tovu holds from finding Claude's settings to replacing them
// ("claude-link.lock" in the work folder), so two connecting at once take turns.
std::filesystem::path claude_link_lock_path();

// "claude mcp add --scope user tovu", then " -e 'NAME=value'" for each variable and
// " -- 'command'", each in single quotes for the shell, then the arguments as shell words.
std::string claude_code_command(const McpServerEntry& entry);
// The text in single quotes, each ' inside written as '\''.
std::string shell_quote(std::string_view text);
// The text as it stands when it holds only characters no shell treats specially, else quoted.
std::string shell_word(std::string_view text);

McpSetup mcp_setup(const App& app);
// Writes the entry into Claude Desktop's settings; throws CommandError with the sentence. The
// settings are replaced only while they are still the file read: one Claude changed meanwhile
// is read again. `after_read`, which only tests pass, is called once the settings are first read.
void connect_claude_desktop(const App& app, const std::function<void()>& after_read = {});

}  // namespace tovu
