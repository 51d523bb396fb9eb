#include "mcp/claude_link.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "mcp/commands.hpp"
#include "support/engine_fixture.hpp"

namespace tovu {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

class ClaudeLink : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    env_.set("XDG_CONFIG_HOME", (root() / "config").string());
    register_mcp_commands(app_.dispatcher);
  }
  fs::path folder() const { return root() / "config" / "Claude"; }
  fs::path config() const { return folder() / "claude_desktop_config.json"; }
  fs::path kept() const { return folder() / "claude_desktop_config.json.before-tovu"; }
  Answer call(const std::string& name) {
    CallContext context{app_, sink_, nullptr, name};
    return run_command(*app_.dispatcher.find(name), context, Json::object());
  }
  Json setup() { return call("mcp_setup").reply.json; }
  std::string connect_error() {
    Answer a = call("connect_claude_desktop");
    return a.ok ? "" : a.error;
  }
  std::string entry_text() {
    return R"({"args":["mcp"],"command":")" + engine().string() +
           R"(","env":{)"
           R"("PYTHONIOENCODING":"utf-8","PYTHONUTF8":"1","TOVU_OUTPUT_DIR":")" +
           out().string() + R"(","TOVU_WORK_DIR":")" + work().string() + R"("}})";
  }
};

TEST_F(ClaudeLink, SetupDescribesTheEntryAndAShellSafeClaudeCodeLine) {
  Json reply = setup();
  EXPECT_EQ(to_compact(reply["server"]),
            R"({"command":")" + engine().string() +
                R"(","args":["mcp"],"env":{)"
                R"("PYTHONIOENCODING":"utf-8","PYTHONUTF8":"1","TOVU_OUTPUT_DIR":")" +
                out().string() + R"(","TOVU_WORK_DIR":")" + work().string() + R"("}})");
  EXPECT_EQ(reply["claudeDesktop"], false);
  EXPECT_EQ(reply["claudeDesktopState"], "absent");
  EXPECT_EQ(reply["claudeCodeCommand"],
            "claude mcp add --scope user tovu -e 'PYTHONIOENCODING=utf-8' -e 'PYTHONUTF8=1' -e "
            "'TOVU_OUTPUT_DIR=" +
                out().string() + "' -e 'TOVU_WORK_DIR=" + work().string() + "' -- '" +
                engine().string() + "' mcp");

  // Whatever the folders are called, the shell hands each value over as it is.
  std::string odd = (root() / "it's \"$(touch pwned)\" `x` \\ a b").string();
  env_.set("TOVU_OUTPUT_DIR", odd);
  std::string line = setup()["claudeCodeCommand"];
  auto run = testing::run_process(
      {"/bin/sh", "-c", "printf '%s\\n' " + line.substr(std::string("claude ").size())});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "mcp\nadd\n--scope\nuser\ntovu\n-e\nPYTHONIOENCODING=utf-8\n-e\nPYTHONUTF8=1\n"
            "-e\nTOVU_OUTPUT_DIR=" +
                odd + "\n-e\nTOVU_WORK_DIR=" + work().string() + "\n--\n" + engine().string() +
                "\nmcp\n");
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

TEST_F(ClaudeLink, ConnectingTwiceKeepsOneUntouchedCopyOfTheOriginal) {
  fs::create_directories(folder());
  const std::string original =
      "{\"zeta\": 1, \"mcpServers\": {\"other\": {\"command\": \"x\"}, \"tovu\": {\"old\": true}},"
      " \"alpha\": [true, 2.5, \"\u00e9\"]}\n";
  write_file(config(), original);
  ::chmod(config().c_str(), 0640);
  EXPECT_EQ(setup()["claudeDesktopState"], "other");

  ASSERT_EQ(connect_error(), "");
  EXPECT_EQ(read_file(kept()), original);
  std::string written = read_file(config());
  EXPECT_EQ(written, nlohmann::json::parse("{\"alpha\": [true, 2.5, \"\u00e9\"], \"mcpServers\": "
                                           "{\"other\": {\"command\": \"x\"}, \"tovu\": " +
                                           entry_text() + "}, \"zeta\": 1}")
                         .dump(2, ' ', false));
  EXPECT_EQ(written.substr(0, 22), "{\n  \"alpha\": [\n    tru");
  EXPECT_NE(written.back(), '\n');
  EXPECT_EQ(setup()["claudeDesktopState"], "connected");
  struct stat st {};
  ASSERT_EQ(::stat(config().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the file keeps its permissions";

  env_.set("TOVU_OUTPUT_DIR", (root() / "elsewhere").string());
  EXPECT_EQ(setup()["claudeDesktopState"], "other") << "the entry Tovu would write changed";
  ASSERT_EQ(connect_error(), "");
  EXPECT_EQ(read_file(kept()), original);
  EXPECT_EQ(setup()["claudeDesktopState"], "connected");
  EXPECT_FALSE(fs::exists(folder() / "claude_desktop_config.json.tovu-partial"));
}

// Settings kept in a folder of their own and linked into Claude's: the link stays, the file it
// leads to (through a relative link and a second one) takes the new settings, and the copy of
// the old text is kept beside the link as always.
TEST_F(ClaudeLink, ALinkedSettingsFileStaysALinkAndItsFileChanges) {
  fs::create_directories(folder());
  fs::create_directories(root() / "dotfiles" / "claude");
  const fs::path file = root() / "dotfiles" / "claude" / "settings.json";
  const std::string original = "{\"mcpServers\": {\"other\": {\"command\": \"x\"}}}\n";
  write_file(file, original);
  ::chmod(file.c_str(), 0640);
  fs::create_symlink("../dotfiles/claude/settings.json", root() / "config" / "middle.json");
  fs::create_symlink("../middle.json", config());

  ASSERT_EQ(connect_error(), "");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(config())));
  EXPECT_EQ(fs::read_symlink(config()), "../middle.json");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(root() / "config" / "middle.json")));
  EXPECT_EQ(read_file(file), nlohmann::json::parse("{\"mcpServers\": {\"other\": {\"command\": "
                                                   "\"x\"}, \"tovu\": " +
                                                   entry_text() + "}}")
                                 .dump(2, ' ', false));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(read_file(kept()), original);
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(kept())));
  EXPECT_EQ(setup()["claudeDesktopState"], "connected");
  EXPECT_FALSE(fs::exists(file.parent_path() / "settings.json.tovu-partial"));
  EXPECT_FALSE(fs::exists(folder() / "claude_desktop_config.json.tovu-partial"));

  // A link whose file is not there yet: the file is made where it leads.
  fs::remove(config());
  const fs::path fresh = root() / "dotfiles" / "claude" / "fresh.json";
  fs::create_symlink(fresh, config());
  ASSERT_EQ(connect_error(), "");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(config())));
  EXPECT_EQ(read_file(fresh), nlohmann::json::parse("{\"mcpServers\": {\"tovu\": " +
                                                    entry_text() + "}}")
                                  .dump(2, ' ', false));
}

TEST_F(ClaudeLink, SettingsFilesOfEveryShape) {
  fs::create_directories(folder());
  struct Case {
    std::optional<std::string> file;  // none: no file
    std::string error;                // empty: connect succeeds
    std::string written_servers;      // mcpServers afterwards, when it succeeds
  } cases[] = {
      {std::nullopt, "", "{\"tovu\":" + entry_text() + "}"},
      {" \n\t ", "", "{\"tovu\":" + entry_text() + "}"},
      {"{\"mcpServers\": \"text\"}", "", "{\"tovu\":" + entry_text() + "}"},
      {"[1, 2]", kClaudeSettingsUnreadable, ""},
      {"{\"a\": ", kClaudeSettingsUnreadable, ""},
      {"{\"mcpServers\": {}, \"theme\": 1, \"theme\": 2}", kClaudeSettingsUnreadable, ""},
      {std::string(100000, '[') + std::string(100000, ']'), kClaudeSettingsUnreadable, ""},
      {"{\"a\": \"\xFF\"}", "Tovu couldn't open Claude's settings. (the file is not UTF-8 text)",
       ""},
  };
  for (const auto& c : cases) {
    fs::remove(config());
    fs::remove(kept());
    if (c.file) write_file(config(), *c.file);
    std::string failure = connect_error();
    EXPECT_EQ(failure, c.error) << c.file.value_or("(none)").substr(0, 40);
    if (c.error.empty()) {
      auto settings = nlohmann::json::parse(read_file(config()));
      EXPECT_EQ(settings["mcpServers"].dump(), c.written_servers);
      EXPECT_EQ(fs::exists(kept()), c.file.has_value()) << "a copy only of a file that was there";
    } else {
      EXPECT_EQ(read_file(config()), *c.file) << "left alone";
      EXPECT_FALSE(fs::exists(kept()));
      EXPECT_EQ(setup()["claudeDesktopState"], "absent");
    }
  }
  fs::remove(config());
  fs::create_directories(config());  // a folder where the file should be
  EXPECT_EQ(connect_error().rfind("Tovu couldn't open Claude's settings. (", 0), 0u);
}

TEST_F(ClaudeLink, WithoutEngineOrClaudeNothingIsWritten) {
  EXPECT_EQ(connect_error(), kNoClaudeDesktop);
  env_.unset("XDG_CONFIG_HOME");
  env_.unset("HOME");
  EXPECT_EQ(connect_error(), kNoClaudeSettingsPlace);
  EXPECT_EQ(setup()["claudeDesktop"], false);
  env_.set("XDG_CONFIG_HOME", (root() / "config").string());

  fs::create_directories(folder());
  write_file(config(), R"({"mcpServers":{"tovu":{"command":"old"}}})");
  fs::remove(engine());
  Json reply = setup();
  EXPECT_TRUE(reply["server"].is_null());
  EXPECT_TRUE(reply["claudeCodeCommand"].is_null());
  EXPECT_EQ(reply["claudeDesktop"], true);
  EXPECT_EQ(reply["claudeDesktopState"], "other");
  EXPECT_EQ(connect_error(), kNoPipelineForClaude);
  EXPECT_FALSE(fs::exists(kept()));
}

}  // namespace
}  // namespace tovu
