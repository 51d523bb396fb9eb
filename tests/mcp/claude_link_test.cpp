#include "mcp/claude_link.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Run as root (as in a container), a link must not become a way to rewrite another user's
// files or to make one in another user's folder: only the user's own are followed.
TEST_F(ClaudeLink, ALinkIsFollowedOnlyToTheUsersOwnFileOrFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
  constexpr uid_t kOther = 65534;
  fs::create_directories(folder());
  const fs::path theirs = root() / "theirs";
  const fs::path locked = root() / "locked";
  fs::create_directories(theirs);
  fs::create_directories(locked);
  const fs::path their_file = theirs / "settings.json";
  const std::string original = "{\"mcpServers\": {}}\n";
  write_file(their_file, original);
  ASSERT_EQ(::chmod(their_file.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(locked.c_str(), 0700), 0);
  for (const fs::path& p : {theirs, their_file, locked}) ASSERT_EQ(::chown(p.c_str(), kOther, kOther), 0);

  struct Case {
    const char* name;
    fs::path target;
  } cases[] = {{"another user's file", their_file},
               {"a file not there yet in another user's folder", locked / "claude.json"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(config());
    fs::create_symlink(c.target, config());
    EXPECT_EQ(connect_error(), kClaudeSettingsNotYours);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(config())));
    EXPECT_FALSE(fs::exists(kept()));
  }
  struct stat info {};
  ASSERT_EQ(::stat(their_file.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kOther);
  EXPECT_EQ(read_file(their_file), original);
  EXPECT_EQ(fs::directory_iterator(locked), fs::directory_iterator()) << "nothing made there";
  EXPECT_EQ(std::distance(fs::directory_iterator(theirs), fs::directory_iterator()), 1);

  // The user's own file behind a link is still written.
  const fs::path mine = root() / "settings.json";
  write_file(mine, original);
  fs::remove(config());
  fs::create_symlink(mine, config());
  EXPECT_EQ(connect_error(), "");
  EXPECT_NE(read_file(mine), original);
}

// The settings cannot replace the file (it is marked immutable here): the attempt fails with a
// sentence and leaves no partial file beside it.
TEST_F(ClaudeLink, AFailedWriteLeavesNoPartialFile) {
  fs::create_directories(folder());
  const std::string original = "{\"mcpServers\": {}}\n";
  write_file(config(), original);
  ::chmod(config().c_str(), 0666);
  const int fd = ::open(config().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int flags = 0;
  const bool marked = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                      ::ioctl(fd, FS_IOC_SETFLAGS, &(flags |= FS_IMMUTABLE_FL)) == 0;
  if (!marked) {
    ::close(fd);
    GTEST_SKIP() << "this file system or user cannot mark a file immutable";
  }
  const std::string failure = connect_error();
  flags &= ~FS_IMMUTABLE_FL;
  ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  ::close(fd);
  EXPECT_EQ(failure.rfind("Tovu couldn't write Claude's settings. (", 0), 0u) << failure;
  EXPECT_EQ(read_file(config()), original);
  EXPECT_FALSE(fs::exists(folder() / "claude_desktop_config.json.tovu-partial"));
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
