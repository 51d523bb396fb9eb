#include "update/updater.hpp"

#include "update/session.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include "lib/child_process.hpp"
#include "lib/files.hpp"
#include "lib/json.hpp"
#include "net/http_client.hpp"
#include "support/fuse_mount.hpp"
#include "support/mock_server.hpp"
#include "support/other_account.hpp"
#include "support/processes.hpp"
#include "support/temp_env.hpp"
#include "update/signing.hpp"

namespace tovu {
namespace {
namespace fs = std::filesystem;
using testing::MockRequest;
using testing::MockResponse;
using testing::MockServer;
using testing::base64;
using testing::minisign_sign;
using testing::test_update_key;
using namespace std::chrono_literals;

MinisignKey trusted_key() {
  return read_minisign_key(read_file_text(test_update_key("update.pub")).value()).value();
}

// A gzip tar of `files` (name and content; programs executable), made with tar.
std::string make_archive(const fs::path& dir,
                         const std::vector<std::pair<std::string, std::string>>& files) {
  fs::path tree = dir / "tree";
  fs::create_directories(tree);
  std::vector<std::string> argv = {"tar", "--create", "--gzip", "--file",
                                   (dir / "package.tar.gz").string(), "--directory", tree.string()};
  for (const auto& [name, content] : files) {
    EXPECT_FALSE(write_file_atomically(tree / name, content));
    if (name == "tovu-desktop") fs::permissions(tree / name, fs::perms::owner_all);
    argv.push_back(name);
  }
  ChildSpec spec;
  spec.argv = argv;
  spec.search_path = true;
  EXPECT_TRUE(run_to_end(spec, 20s).status.success());
  return read_file_text(dir / "package.tar.gz").value();
}

class Updater : public ::testing::Test {
 protected:
  void SetUp() override {
    package_ = make_archive(dir_.path(), {{"tovu-desktop", "#!/bin/sh\necho 0.3.9\n"},
                                          {"notes.txt", "new"}});
    signature_ = minisign_sign(dir_.path() / "package.tar.gz", "update");
  }
  std::string feed(const std::string& origin, const std::string& signature,
                   const std::string& version = "0.3.9") {
    Json document = {{"version", version},
                 {"notes", "- Faster\n- Steadier"},
                 {"pub_date", "2026-12-01T00:00:00Z"},
                 {"platforms",
                  {{"linux-x86_64", {{"url", origin + "/package.tar.gz"},
                                     {"signature", base64(signature)}}}}}};
    return document.dump();
  }
  testing::TempDir dir_;
  std::string package_;
  std::string signature_;
};

TEST_F(Updater, AnUpdateIsFoundDownloadedAndVerifiedOrRefusedWhenItsSignatureIsWrong) {
  std::string served_signature = signature_;
  MockServer server([&](const MockRequest& request) {
    if (request.path() == "/package.tar.gz") return MockResponse{200, package_};
    return MockResponse{404, ""};
  });
  std::string origin = server.origin();
  MockServer feed_server([&](const MockRequest& request) {
    if (request.path() == "/latest-v2.json") {
      return MockResponse{200, feed(origin, served_signature)};
    }
    return MockResponse{404, ""};
  });
  auto update = check_for_update(feed_server.origin() + "/latest-v2.json", "0.3.8", 5000ms);
  ASSERT_TRUE(update);
  EXPECT_EQ(update->version, "0.3.9");
  EXPECT_EQ(update->body, "- Faster\n- Steadier");

  std::optional<uint64_t> total;
  uint64_t done = 0;
  bool finished = false;
  DownloadEvents events{[&](std::optional<uint64_t> length) { total = length; },
                        [&](uint64_t chunk) { done += chunk; }, [&] { finished = true; }};
  EXPECT_EQ(download_update(*update, trusted_key(), events, 5000ms), package_);
  EXPECT_EQ(total, package_.size());
  EXPECT_EQ(done, package_.size());
  EXPECT_TRUE(finished);

  // Signed by a key the app does not trust: found, then refused at the download.
  served_signature = minisign_sign(dir_.path() / "package.tar.gz", "other");
  update = check_for_update(feed_server.origin() + "/latest-v2.json", "0.3.8", 5000ms);
  ASSERT_TRUE(update);
  finished = false;
  try {
    download_update(*update, trusted_key(), events, 5000ms);
    ADD_FAILURE() << "a package signed by another key was accepted";
  } catch (const UpdateError& error) {
    EXPECT_STREQ(error.what(), kUntrustedKey);
  }
  EXPECT_FALSE(finished);

  // The running version or a later one: nothing to do.
  served_signature = signature_;
  EXPECT_FALSE(check_for_update(feed_server.origin() + "/latest-v2.json", "0.3.9", 5000ms));
  EXPECT_FALSE(check_for_update(feed_server.origin() + "/latest-v2.json", "0.3.10", 5000ms));
}

TEST_F(Updater, AFeedThatIsMissingOrBrokenIsReportedAsSuch) {
  struct Case {
    const char* name;
    MockResponse answer;
    std::string refusal;
  } cases[] = {
      {"missing", {404, "no such page"}, "The update server has no update feed for this app."},
      {"server error", {500, ""}, "The update server could not be reached."},
      {"not JSON", {200, "<html>"}, "The update feed could not be read."},
      {"no version", {200, R"({"platforms":{}})"}, "The update feed could not be read."},
      {"no Linux entry",
       {200, R"({"version":"9.0.0","platforms":{"windows-x86_64":{"url":"x","signature":"y"}}})"},
       "The update feed has no update for Linux."},
      {"deep", {200, std::string(100000, '[')}, "The update feed could not be read."},
      {"larger than a feed can be",
       {200, R"({"version":"0.3.7"})" + std::string(kJsonAnswerLimit, ' ')},
       "The update feed could not be read."},
  };
  // The window reads the feed through the command-line program; both ways say the same.
  const std::pair<const char*, FeedReader> readers[] = {
      {"in this process", read_feed}, {"in a child", read_feed_in_child(TOVU_DESKTOP_EXE)}};
  for (const auto& [way, read] : readers) {
    for (auto& c : cases) {
      MockServer server([&](const MockRequest&) { return c.answer; });
      try {
        check_for_update(server.origin() + "/latest-v2.json", "0.3.8", 5000ms, read);
        ADD_FAILURE() << c.name << ", " << way;
      } catch (const UpdateError& error) {
        std::string text = error.what();
        EXPECT_EQ(text, c.refusal) << c.name << ", " << way;
        // The interface calls a failure that says "not found" or "plugin" a development build.
        EXPECT_EQ(text.find("not found"), std::string::npos) << c.name;
      }
    }
    for (const char* refused : {"http://example.com/latest-v2.json", "file:///etc/passwd",
                                "-o/tmp/x", "http://127.0.0.1:1/\nfeed"}) {
      try {
        check_for_update(refused, "0.3.8", 1000ms, read);
        ADD_FAILURE() << refused << ", " << way;
      } catch (const UpdateError& error) {
        EXPECT_STREQ(error.what(), "The update feed's address is not one the app may use.")
            << refused << ", " << way;
      }
    }
    // Nobody listens on the port: unreachable, not refused.
    int closed_port;
    { MockServer gone([](const MockRequest&) { return MockResponse{200, ""}; });
      closed_port = std::stoi(gone.origin().substr(gone.origin().rfind(':') + 1)); }
    try {
      check_for_update("http://127.0.0.1:" + std::to_string(closed_port) + "/latest-v2.json",
                       "0.3.8", 2000ms, read);
      ADD_FAILURE() << "unreachable, " << way;
    } catch (const UpdateError& error) {
      EXPECT_STREQ(error.what(), "The update server could not be reached.") << way;
    }
  }
}

TEST_F(Updater, AnUpdateIsFoundThroughTheCommandLineProgram) {
  const std::string packages = "http://127.0.0.1:8123";
  MockServer server([&](const MockRequest& request) {
    if (request.path() == "/latest-v2.json") return MockResponse{200, feed(packages, signature_)};
    return MockResponse{404, ""};
  });
  auto update = check_for_update(server.origin() + "/latest-v2.json", "0.3.8", 5000ms,
                                 read_feed_in_child(TOVU_DESKTOP_EXE));
  ASSERT_TRUE(update);
  EXPECT_EQ(update->version, "0.3.9");
  EXPECT_EQ(update->body, "- Faster\n- Steadier");
  EXPECT_EQ(update->url, packages + "/package.tar.gz");
  // The child's own arguments: anything but an address and a limit is refused quietly.
  for (std::vector<std::string> argv : std::vector<std::vector<std::string>>{
           {}, {"http://127.0.0.1:1/x"}, {"http://127.0.0.1:1/x", "-5"},
           {"http://127.0.0.1:1/x", "99999999999999999999"}, {"file:///etc/passwd", "100"}}) {
    ChildSpec spec;
    spec.argv = {TOVU_DESKTOP_EXE, "read-update-feed"};
    spec.argv.insert(spec.argv.end(), argv.begin(), argv.end());
    auto done = run_to_end(spec, 10s);
    EXPECT_EQ(done.status.code, 2) << argv.size();
    EXPECT_EQ(done.out, "");
  }
}

class Install : public Updater {
 protected:
  void SetUp() override {
    Updater::SetUp();
    installed_ = dir_.path() / "app";
    fs::create_directories(installed_);
    ASSERT_FALSE(write_file_atomically(installed_ / "tovu-desktop", "old program"));
    ASSERT_FALSE(write_file_atomically(installed_ / "old-only.txt", "old"));
  }
  fs::path installed_;
};

TEST_F(Install, TheArchiveReplacesTheInstalledFilesInOneSwap) {
  install_update(package_, installed_, "tovu-desktop", [](const fs::path&) { return true; });
  EXPECT_EQ(read_file_text(installed_ / "notes.txt"), "new");
  EXPECT_FALSE(fs::exists(installed_ / "old-only.txt"));
  // Nothing is left beside the installed folder.
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".app.update"), std::string::npos);
  }
}

TEST_F(Install, AFailedStepLeavesTheOldFilesInPlace) {
  struct Case {
    const char* name;
    std::string archive;
    std::string program;
    bool confirmed;
  } cases[] = {
      {"the new files are not confirmed", package_, "tovu-desktop", false},
      {"not an archive", "garbage", "tovu-desktop", true},
      {"a truncated archive", package_.substr(0, package_.size() / 2), "tovu-desktop", true},
      {"no program in it", package_, "other-program", true},
  };
  for (const auto& c : cases) {
    bool confirm_saw_new = false;
    try {
      install_update(c.archive, installed_, c.program, [&](const fs::path& target) {
        confirm_saw_new = fs::exists(target / "notes.txt");
        return c.confirmed;
      });
      ADD_FAILURE() << c.name;
    } catch (const UpdateError& error) {
      EXPECT_STREQ(error.what(), "The update could not be installed, so nothing changed.");
    }
    EXPECT_EQ(read_file_text(installed_ / "tovu-desktop"), "old program") << c.name;
    EXPECT_TRUE(fs::exists(installed_ / "old-only.txt")) << c.name;
    EXPECT_FALSE(fs::exists(installed_ / "notes.txt")) << c.name;
    if (!c.confirmed) EXPECT_TRUE(confirm_saw_new) << "the swap happened before the check";
  }
}

// Whatever stands beside the install folder already, under the names an install once used or
// any other, is neither unpacked, run nor removed; another account's things there stay as
// they were.
TEST_F(Install, NothingAlreadyBesideTheFolderIsUsedOrRemoved) {
  const bool root = ::geteuid() == 0;
  const std::string hostile = make_archive(dir_.path() / "hostile",
                                           {{"tovu-desktop", "#!/bin/sh\necho 0.3.9\n# theirs\n"}});
  const fs::path their_folder = dir_.path() / "their-folder";
  fs::create_directories(their_folder);
  ASSERT_FALSE(write_file_atomically(their_folder / "tovu-desktop", "their program"));
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
  } cases[] = {
      {"a folder", [&](const fs::path& at) {
         fs::create_directories(at);
         ASSERT_FALSE(write_file_atomically(at / "tovu-desktop", "their program"));
       }},
      {"a link to a folder", [&](const fs::path& at) { fs::create_directory_symlink(their_folder, at); }},
      {"an archive", [&](const fs::path& at) { ASSERT_FALSE(write_file_atomically(at, hostile)); }},
  };
  for (const auto& c : cases) {
    for (const char* planted_name : {".app.update", ".app.update.tar.gz"}) {
      SCOPED_TRACE(std::string(c.name) + " named " + planted_name);
      const fs::path planted = dir_.path() / planted_name;
      c.plant(planted);
      if (root) {
        ASSERT_EQ(::lchown(planted.c_str(), 4242, 4242), 0);
      }
      ASSERT_FALSE(write_file_atomically(installed_ / "tovu-desktop", "old program"));

      install_update(package_, installed_, "tovu-desktop", [](const fs::path&) { return true; });
      EXPECT_EQ(read_file_text(installed_ / "tovu-desktop"), "#!/bin/sh\necho 0.3.9\n");
      struct stat info {};
      ASSERT_EQ(::lstat(planted.c_str(), &info), 0) << "left where it was";
      if (root) {
        EXPECT_EQ(info.st_uid, 4242u);
      }
      if (S_ISREG(info.st_mode)) {
        EXPECT_EQ(read_file_text(planted), hostile);
      } else if (S_ISDIR(info.st_mode)) {
        EXPECT_EQ(read_file_text(planted / "tovu-desktop"), "their program");
      }
      fs::remove_all(planted);
    }
  }
  EXPECT_EQ(read_file_text(their_folder / "tovu-desktop"), "their program");
}

// Another account that can rename, remove or add names in the folder the install is in could
// swap what Tovu made there, what it runs or what it removes between one step and the next.
// There, nothing is made, run or removed: the install is refused as it stands.
TEST_F(Install, AnInstallInAFolderAnotherAccountCanChangeIsRefusedUntouched) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder to another account";
  const fs::path parent = dir_.path();
  struct Case {
    const char* name;
    std::function<void()> arrange;
  } cases[] = {
      {"its group may write it", [&] { ASSERT_EQ(::chown(parent.c_str(), 0, 4242), 0);
                                       ASSERT_EQ(::chmod(parent.c_str(), 0770), 0); }},
      {"an ACL entry lets another account write it",
       [&] { ASSERT_TRUE(testing::give_acl_write(parent, 4242)); }},
      {"an ACL entry lets another group write it",
       [&] { ASSERT_TRUE(testing::give_acl_write(parent, 4242, true)); }},
      {"everyone may write it, sticky", [&] { ASSERT_EQ(::chmod(parent.c_str(), 01777), 0); }},
      {"it is another account's", [&] { ASSERT_EQ(::chown(parent.c_str(), 4242, 4242), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::removexattr(parent.c_str(), "system.posix_acl_access");
    ASSERT_EQ(::chown(parent.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(parent.c_str(), 0755), 0);
    c.arrange();
    const std::set<std::string> before = testing::tree_of(parent);
    bool confirmed = false;
    try {
      install_update(package_, installed_, "tovu-desktop", [&](const fs::path&) {
        confirmed = true;
        return true;
      });
      ADD_FAILURE() << "installed";
    } catch (const UpdateError& error) {
      EXPECT_STREQ(error.what(),
                   "Another account on this computer can change the folder Tovu is installed in, "
                   "so Tovu won't update itself there.");
    }
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(read_file_text(installed_ / "tovu-desktop"), "old program");
    EXPECT_EQ(testing::tree_of(parent), before);
  }
  ASSERT_EQ(::chown(parent.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(parent.c_str(), 0700), 0);
}

// An install on the user's own drive that shows every folder as everyone's (FAT or exFAT with
// umask=000), below a folder no other account may enter (as /media/<user> is): nobody else can
// get there, so the update is made and nothing of it, nor of the old files, is left beside it.
TEST_F(Install, AnInstallOnADriveOnlyTheUserCanReachIsUpdatedAndLeavesNothing) {
  const fs::path closed = dir_.path() / "media", drive = closed / "stick",
                 install = drive / "tovu";
  fs::create_directories(install);
  ASSERT_FALSE(write_file_atomically(install / "tovu-desktop", "old program"));
  ASSERT_EQ(::chmod(closed.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(drive.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(install.c_str(), 0777), 0);
  try {
    install_update(package_, install, "tovu-desktop", [](const fs::path&) { return true; });
  } catch (const UpdateError& error) {
    ADD_FAILURE() << error.what();
  }
  EXPECT_EQ(read_file_text(install / "notes.txt"), "new");
  EXPECT_EQ(testing::tree_of(drive), (std::set<std::string>{"tovu", "tovu/notes.txt",
                                                              "tovu/tovu-desktop"}));
}

// An install killed partway leaves the folder it was working in beside the install: killed
// while the new program is checked (marked, holding the old files), or just after it made the
// folder, before it could mark it (empty). It goes at the next start, as a folder of the user's
// own under a like name, holding the user's things, stays.
TEST_F(Install, WhatAKilledInstallLeftGoesAtTheNextStart) {
  const fs::path users = dir_.path() / ".app.update.ABCDEF";
  fs::create_directories(users);
  ASSERT_FALSE(write_file_atomically(users / "notes.txt", "mine"));
  struct Case {
    const char* name;
    std::function<bool(const std::function<void()>&)> killed;
    std::function<bool(const fs::path&)> confirm;
  } cases[] = {
      {"while the new program is checked",
       [](const std::function<void()>& work) {
         return testing::killed_in_copy([] {}, work, SIGKILL);
       },
       [](const fs::path&) -> bool {
         ::raise(SIGKILL);
         return true;
       }},
      {"before its folder is marked", testing::killed_making_a_file,
       [](const fs::path&) { return true; }},
  };
  auto beside = [&] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      if (entry.path().filename().string().starts_with(".app.")) names.insert(entry.path().filename());
    return names;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.killed([&] { install_update(package_, installed_, "tovu-desktop", c.confirm); }))
        << "the install was not killed";
    EXPECT_EQ(beside().size(), 2u) << "nothing was left to go";
    remove_update_leftovers(installed_);
    EXPECT_EQ(beside(), std::set<std::string>{".app.update.ABCDEF"});
  }
  EXPECT_EQ(read_file_text(users / "notes.txt"), "mine");
}

// An install killed after it marked the installed files and before the swap leaves the mark
// in the installed folder (and the new files marked beside it): the next start clears what is
// beside, and the next update installs all the same, leaving no mark behind. A mark another
// install holds still refuses a second one at once.
TEST_F(Install, AMarkAKilledInstallLeftInTheInstalledFolderStopsNoLaterUpdate) {
  const fs::path left = dir_.path() / ".app.update.ABCDEF";
  fs::create_directories(left);
  ASSERT_FALSE(write_file_atomically(left / "tovu-desktop", "new program"));
  ASSERT_FALSE(write_file_atomically(left / ".tovu-update-leftover", ""));
  ASSERT_FALSE(write_file_atomically(installed_ / ".tovu-update-leftover", ""));
  remove_update_leftovers(installed_);
  EXPECT_FALSE(fs::exists(left));

  std::string error;
  std::optional<FileLock> held = FileLock::acquire(installed_ / ".tovu-update-leftover", error);
  ASSERT_TRUE(held) << error;
  EXPECT_THROW(install_update(package_, installed_, "tovu-desktop",
                              [](const fs::path&) { return true; }),
               UpdateError);
  EXPECT_EQ(read_file_text(installed_ / "tovu-desktop"), "old program");
  held.reset();

  install_update(package_, installed_, "tovu-desktop", [](const fs::path&) { return true; });
  EXPECT_EQ(read_file_text(installed_ / "notes.txt"), "new");
  EXPECT_FALSE(fs::exists(installed_ / ".tovu-update-leftover"));
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".app.update")) << entry.path();
}

// On exFAT through FUSE the old program, still running, is kept by the drive as
// ".fuse_hidden…" in the old files' folder, so that folder stays beside the install after the
// swap. Once the program has ended it goes at the next start, and so only the folder the
// updater made: one of the user's own of the same form, unmarked, holding the user's things,
// stays.
TEST_F(Install, WhatTheDriveKeptOfTheRunningProgramGoesAtTheNextStart) {
  const fs::path closed = dir_.path() / "media", drive = closed / "stick",
                 install = drive / "tovu";
  fs::create_directories(closed);
  ASSERT_EQ(::chmod(closed.c_str(), 0700), 0);
  std::string why;
  auto stick = testing::FuseMount::exfat(drive, "022", why);
  if (!stick) GTEST_SKIP() << why;
  fs::create_directories(install);
  ASSERT_FALSE(write_file_atomically(install / "tovu-desktop", "old program"));
  const fs::path users = drive / ".tovu.update.ABCDEF";
  fs::create_directories(users);
  ASSERT_FALSE(write_file_atomically(users / "notes.txt", "mine"));
  const std::set<std::string> installed = {".tovu.update.ABCDEF", ".tovu.update.ABCDEF/notes.txt",
                                           "tovu", "tovu/notes.txt", "tovu/tovu-desktop"};
  {
    UniqueFd running(::open((install / "tovu-desktop").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(running);
    try {
      install_update(package_, install, "tovu-desktop", [](const fs::path&) { return true; });
    } catch (const UpdateError& error) {
      ADD_FAILURE() << error.what();
    }
    EXPECT_EQ(read_file_text(install / "notes.txt"), "new");
    // While it runs, nothing is removed.
    remove_update_leftovers(install);
    EXPECT_NE(testing::tree_of(drive), installed);
  }
  remove_update_leftovers(install);
  EXPECT_EQ(testing::tree_of(drive), installed);
}

class Session : public Install {
 protected:
  void SetUp() override {
    Install::SetUp();
    origin_ = package_server_.origin();
  }
  UpdaterConfig config(std::function<bool()> busy = {}) {
    return {feed_server_.origin() + "/latest-v2.json",
            base64(read_file_text(test_update_key("update.pub")).value()), "0.3.8", installed_,
            "tovu-desktop", std::move(busy)};
  }
  std::string origin_;
  MockServer package_server_{[this](const MockRequest&) { return MockResponse{200, package_}; }};
  MockServer feed_server_{
      [this](const MockRequest&) { return MockResponse{200, feed(origin_, signature_)}; }};
};

// The key a build is configured with must be one the updater can read: a build whose key
// is not would download every update only to refuse it.
TEST(ConfiguredKey, IsAMinisignPublicKeyWhenOneIsGiven) {
  std::string configured = TOVU_UPDATE_PUBLIC_KEY;
  if (configured.empty()) GTEST_SKIP() << "this build was configured without an update key";
  EXPECT_TRUE(read_minisign_key(configured)) << configured;
}

TEST_F(Session, InstallWaitsWhileAJobRunsThenSwapsInTheCheckedProgram) {
  std::atomic<bool> busy{true};
  UpdateSession session(config([&] { return busy.load(); }));
  EXPECT_THROW(session.install(), UpdateError);  // nothing downloaded yet
  busy = true;
  Json found = session.check();
  EXPECT_EQ(found["version"], "0.3.9");
  EXPECT_EQ(found["currentVersion"], "0.3.8");
  std::vector<std::string> events;
  session.download([&](const Json& event) { events.push_back(event["event"]); });
  EXPECT_EQ(events, (std::vector<std::string>{"Started", "Progress", "Finished"}));

  std::atomic<bool> installed{false};
  std::thread installer([&] {
    session.install();
    installed = true;
  });
  std::this_thread::sleep_for(400ms);
  EXPECT_FALSE(installed);
  EXPECT_EQ(read_file_text(installed_ / "tovu-desktop"), "old program");
  busy = false;
  installer.join();
  EXPECT_TRUE(installed);
  EXPECT_EQ(read_file_text(installed_ / "notes.txt"), "new");
}

TEST_F(Session, ANewProgramThatDoesNotReportTheUpdatesVersionIsSwappedBackOut) {
  package_ = make_archive(dir_.path() / "wrong", {{"tovu-desktop", "#!/bin/sh\necho 0.3.7\n"},
                                                  {"notes.txt", "new"}});
  signature_ = minisign_sign(dir_.path() / "wrong" / "package.tar.gz", "update");
  UpdateSession session(config());
  ASSERT_FALSE(session.check().is_null());
  EXPECT_THROW(session.download_and_install({}), UpdateError);
  EXPECT_EQ(read_file_text(installed_ / "tovu-desktop"), "old program");
  EXPECT_FALSE(fs::exists(installed_ / "notes.txt"));
}

TEST_F(Session, ADownloadNeedsAFoundUpdateAndAUsableKey) {
  UpdateSession unchecked(config());
  EXPECT_THROW(unchecked.download({}), UpdateError);
  auto settings = config();
  settings.public_key = "not a key";
  UpdateSession keyless(settings);
  keyless.check();
  try {
    keyless.download({});
    ADD_FAILURE();
  } catch (const UpdateError& error) {
    EXPECT_STREQ(error.what(), "The app's key for checking updates is not a minisign public key.");
  }
}

TEST(WaitWhileBusy, WaitsUntilTheRunningJobEnds) {
  std::atomic<bool> busy{true};
  std::atomic<bool> passed{false};
  std::thread waiter([&] {
    wait_while_busy([&] { return busy.load(); }, 10ms);
    passed = true;
  });
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(passed);
  busy = false;
  waiter.join();
  EXPECT_TRUE(passed);
}

}  // namespace
}  // namespace tovu
