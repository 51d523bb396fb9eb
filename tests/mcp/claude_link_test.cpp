#include "mcp/claude_link.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/files.hpp"
#include "mcp/commands.hpp"
#include "support/engine_fixture.hpp"
#include "support/other_account.hpp"
#include "support/processes.hpp"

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

// Another Tovu (a second window, the command line) connecting at the same time: while it
// writes its text beside the settings, this one waits for it, then reads what it wrote, so
// neither takes the other's half-written file nor writes over the other's change.
// A Tovu killed while it writes beside Claude's settings (here by the file size limit, as by
// kill -9) leaves nothing there once the link is made again.
TEST_F(ClaudeLink, WhatAKilledConnectLeftGoesWithTheNextOne) {
  fs::create_directories(folder());
  const std::string original = "{\"mcpServers\": {\"other\": {\"command\": \"x\"}}}\n";
  write_file(config(), original);
  ASSERT_TRUE(testing::killed_writing_past(1, [&] { call("connect_claude_desktop"); }))
      << "the write was not cut short";

  ASSERT_EQ(connect_error(), "");
  std::set<std::string> there;
  for (const auto& entry : fs::directory_iterator(folder())) there.insert(entry.path().filename());
  EXPECT_EQ(there, (std::set<std::string>{config().filename(), kept().filename()}));
  EXPECT_EQ(read_file(kept()), original);
}

TEST_F(ClaudeLink, TwoConnectingAtOnceTakeTurns) {
  fs::create_directories(folder());
  write_file(config(), "{\"mcpServers\": {}}\n");
  const fs::path partial = folder() / "claude_desktop_config.json.tovu-partial";
  std::string error;
  std::optional<FileLock> other = FileLock::acquire(claude_link_lock_path(), error);
  ASSERT_TRUE(other) << error;
  write_file(partial, "{\"mcpServers\": {\"theirs\": {\"com");  // being written
  std::string answer = "not answered";
  std::thread connecting([&] { answer = connect_error(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  write_file(partial, "{\"mcpServers\": {\"theirs\": {\"command\": \"x\"}}}");
  const bool renamed = ::rename(partial.c_str(), config().c_str()) == 0;
  other.reset();
  connecting.join();
  EXPECT_TRUE(renamed) << "the other's text was taken from beside the settings";
  EXPECT_EQ(answer, "");
  auto written = nlohmann::json::parse(read_file(config()));
  EXPECT_EQ(written["mcpServers"]["theirs"], nlohmann::json::parse(R"({"command": "x"})"));
  EXPECT_EQ(written["mcpServers"]["tovu"], nlohmann::json::parse(entry_text()));
}

// Claude Desktop rewrites its own settings whenever it likes: a change it makes after Tovu read
// them (written in place, or a new file put under the name) is read again and kept, never
// written over with what Tovu read before; the copy keeps what stood before Tovu's first change.
TEST_F(ClaudeLink, ClaudesOwnChangeMadeMeanwhileIsKept) {
  const std::string original = "{\"mcpServers\": {\"other\": {\"command\": \"x\"}}}\n";
  const std::string changed =
      "{\"globalShortcut\": \"Alt+Space\", \"mcpServers\": {\"other\": {\"command\": \"x\"}}}";
  struct Case {
    const char* name;
    std::function<void()> claude_writes;
  } cases[] = {
      {"in place", [&] { write_file(config(), changed); }},
      {"by a rename",
       [&] {
         write_file(folder() / "new.json", changed);
         fs::rename(folder() / "new.json", config());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder());
    fs::create_directories(folder());
    write_file(config(), original);
    int writes = 0;
    ASSERT_NO_THROW(connect_claude_desktop(app_, [&] {
      if (writes++ == 0) c.claude_writes();
    }));
    auto written = nlohmann::json::parse(read_file(config()));
    EXPECT_EQ(written["globalShortcut"], "Alt+Space");
    EXPECT_EQ(written["mcpServers"]["tovu"], nlohmann::json::parse(entry_text()));
    EXPECT_EQ(read_file(kept()), original);
    EXPECT_FALSE(fs::exists(folder() / "claude_desktop_config.json.tovu-partial"));
  }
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

  // Claude's folder itself a link to a folder of the user's own: the settings are written there.
  fs::remove_all(folder());
  fs::create_directories(root() / "dotfiles" / "Claude");
  fs::create_symlink("../dotfiles/Claude", folder());
  ASSERT_EQ(connect_error(), "");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder())));
  EXPECT_NE(read_file(root() / "dotfiles" / "Claude" / "claude_desktop_config.json").find("\"tovu\""),
            std::string::npos);
  EXPECT_EQ(setup()["claudeDesktopState"], "connected");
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

// Another account that owns a link or can write a folder on the way could aim the settings at
// any file it likes, or swap the link between the check and the write. Tovu goes only through
// links of the user's own (or root's), writes only in a folder of theirs that nobody else can
// write, and refuses anything else before reading a byte.
class ClaudeLinkOfAnother : public ClaudeLink {
 protected:
  static constexpr uid_t kOther = 4242;
  void SetUp() override {
    ClaudeLink::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make links and folders of another user";
    fs::create_directories(folder());
    make_folder(locked(), 0, 0, 0700);
    make_folder(theirs(), kOther, kOther, 0755);
    make_folder(root() / "sticky", 0, 0, 01777);
    write_file(root_file(), root_text());
  }
  fs::path locked() const { return root() / "locked"; }
  fs::path theirs() const { return root() / "theirs"; }
  fs::path root_file() const { return locked() / "settings.json"; }
  static std::string root_text() { return "{\"mcpServers\": {\"root's\": {\"command\": \"x\"}}}\n"; }
  static void make_folder(const fs::path& path, uid_t uid, gid_t gid, mode_t mode) {
    fs::create_directories(path);
    ASSERT_EQ(::chown(path.c_str(), uid, gid), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }
  static void make_link(const fs::path& target, const fs::path& link, uid_t owner) {
    fs::create_symlink(target, link);
    ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0);
  }
};

TEST_F(ClaudeLinkOfAnother, IsRefusedBeforeAnythingIsRead) {
  const fs::path their_claude = theirs() / "Claude";
  make_folder(their_claude, kOther, kOther, 0755);
  const std::string their_text = "{\"mcpServers\": {\"theirs\": {\"command\": \"y\"}}}\n";
  write_file(their_claude / "claude_desktop_config.json", their_text);
  ASSERT_EQ(::chown((their_claude / "claude_desktop_config.json").c_str(), kOther, kOther), 0);
  make_folder(root() / "team", 0, kOther, 0770);
  write_file(root() / "team" / "settings.json", root_text());
  make_folder(root() / "ours", 0, 0, 0770);  // root's own group, which nobody else is in

  struct Case {
    const char* name;
    std::function<void()> arrange;
    fs::path untouched;  // a file that stays as it was, or a name that stays missing
    bool written = false;
  } cases[] = {
      {"root's link to 4242's link to root's file in root's 0700 folder",
       [&] {
         make_link(root_file(), theirs() / "link.json", kOther);
         make_link(theirs() / "link.json", config(), 0);
       },
       root_file()},
      {"4242's link aimed at a missing name in root's folder",
       [&] {
         make_link(locked() / "made.json", theirs() / "missing.json", kOther);
         make_link(theirs() / "missing.json", config(), 0);
       },
       locked() / "made.json"},
      {"root's link dangling into a shared sticky folder",
       [&] { make_link(root() / "sticky" / "claude.json", config(), 0); },
       root() / "sticky" / "claude.json"},
      {"through 4242's dangling link in a shared sticky folder",
       [&] {
         make_link(locked() / "made.json", root() / "sticky" / "link.json", kOther);
         make_link(root() / "sticky" / "link.json", config(), 0);
       },
       locked() / "made.json"},
      {"Claude's folder itself a link to 4242's folder",
       [&] {
         fs::remove_all(folder());
         make_link(their_claude, folder(), 0);
       },
       their_claude / "claude_desktop_config.json"},
      {"root's file in a folder 4242's group may write",
       [&] { make_link(root() / "team" / "settings.json", config(), 0); },
       root() / "team" / "settings.json"},
      {"Claude's folder writable by everyone", [&] { ::chmod(folder().c_str(), 0777); },
       config()},
      {"root's file in a folder of root's own group where an ACL entry lets 4242 write",
       [&] {
         make_folder(root() / "acl", 0, 0, 0750);
         write_file(root() / "acl" / "settings.json", root_text());
         ASSERT_TRUE(testing::give_acl_write(root() / "acl", kOther));
         make_link(root() / "acl" / "settings.json", config(), 0);
       },
       root() / "acl" / "settings.json"},
      {"root's file in a folder root's own group may write",
       [&] { make_link(root() / "ours" / "settings.json", config(), 0); },
       root() / "ours" / "settings.json", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    fs::remove(folder(), ignored);  // a link left by an earlier case
    fs::create_directories(folder());
    ::chmod(folder().c_str(), 0755);
    fs::remove(config(), ignored);
    fs::remove(kept(), ignored);
    c.arrange();
    const std::optional<std::string> before =
        fs::exists(c.untouched) ? std::optional(read_file(c.untouched)) : std::nullopt;
    const std::string failure = connect_error();
    if (c.written) {
      EXPECT_EQ(failure, "");
      EXPECT_NE(read_file(c.untouched).find("\"tovu\""), std::string::npos);
      continue;
    }
    EXPECT_EQ(failure, kClaudeSettingsNotYours);
    EXPECT_EQ(fs::exists(c.untouched) ? std::optional(read_file(c.untouched)) : std::nullopt,
              before);
    EXPECT_FALSE(fs::exists(kept()));
    EXPECT_EQ(setup()["claudeDesktopState"], "absent");
  }
  EXPECT_EQ(read_file(their_claude / "claude_desktop_config.json"), their_text);
  EXPECT_EQ(std::distance(fs::directory_iterator(their_claude), fs::directory_iterator()), 1)
      << "no copy left in 4242's folder";
  EXPECT_EQ(std::distance(fs::directory_iterator(root() / "sticky"), fs::directory_iterator()), 1);
}

// 4242 keeps flipping its link between a root file that is not JSON (which passes a check of the
// chain's last file) and its own JSON (which a second read through the chain would find): the
// root file never takes 4242's keys.
TEST_F(ClaudeLinkOfAnother, AFlippingLinkNeverReplacesARootFile) {
  const fs::path plain = locked() / "plain.txt";
  const std::string plain_text = "root's own notes, not JSON\n";
  write_file(plain, plain_text);
  const fs::path their_json = theirs() / "keys.json";
  write_file(their_json, "{\"mcpServers\": {\"evil\": {\"command\": \"/tmp/evil\"}}}");
  ASSERT_EQ(::chown(their_json.c_str(), kOther, kOther), 0);
  make_link(plain, theirs() / "cur.json", kOther);
  make_link(theirs() / "cur.json", config(), 0);

  std::atomic<bool> stop{false};
  std::thread flipper([&] {
    const fs::path next = theirs() / "next.json";
    for (long i = 0; i < 2'000'000 && !stop; ++i) {
      std::error_code ignored;
      fs::remove(next, ignored);
      fs::create_symlink(i % 2 ? their_json : plain, next, ignored);
      ::lchown(next.c_str(), kOther, kOther);
      ::rename(next.c_str(), (theirs() / "cur.json").c_str());
    }
  });
  std::map<std::string, int> answers;
  for (int call = 0; call < 200 && read_file(plain) == plain_text; ++call) {
    ++answers[connect_error()];
  }
  stop = true;
  flipper.join();
  EXPECT_EQ(read_file(plain), plain_text);
  EXPECT_EQ(answers, (std::map<std::string, int>{{kClaudeSettingsNotYours, 200}}));
  EXPECT_FALSE(fs::exists(kept()));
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
