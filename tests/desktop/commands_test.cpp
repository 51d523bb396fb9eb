#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "command/app.hpp"
#include "desktop/commands.hpp"
#include "lib/paths.hpp"
#include "support/dispatched.hpp"
#include "support/fuse_mount.hpp"
#include "support/other_account.hpp"
#include "support/temp_env.hpp"

namespace tovu {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;
using testing::give_to_other_user;
using testing::kOtherUser;
using testing::SmallDrive;
using testing::Swap;
using testing::swap_in;

struct FakeDesktop : Desktop {
  std::optional<std::string> open(const std::string& target) override {
    opened.push_back(target);
    return {};
  }
  std::optional<std::string> reveal(const fs::path& target, bool is_folder) override {
    if (before_reveal) before_reveal();
    revealed.push_back({target, is_folder});
    // What the file manager would show: the name as it leads now.
    std::error_code ec;
    landed.push_back(fs::weakly_canonical(target, ec));
    return failure;
  }
  bool taskbar_light() override { return true; }
  std::vector<std::string> opened;
  std::vector<std::pair<fs::path, bool>> revealed;
  std::function<void()> before_reveal;
  std::vector<fs::path> landed;
  std::optional<std::string> failure;
};

struct FakeCaller : Caller {
  bool is_window() const override { return true; }
  void show_and_focus() override { ++shown; }
  int shown = 0;
};

class DesktopCommands : public testing::TempEnvTest {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    fs::create_directories(out());
    fs::create_directories(work());
    app_.desktop = desktop_;
    register_desktop_commands(app_.dispatcher);
  }
  Answer call(const std::string& name, const Json& args, std::shared_ptr<Caller> caller = {}) {
    CallContext context{app_, nullptr, std::move(caller), name};
    return run_command(*app_.dispatcher.find(name), context, args);
  }
  App app_;
  std::shared_ptr<FakeDesktop> desktop_ = std::make_shared<FakeDesktop>();
};

TEST_F(DesktopCommands, RevealShowsFilesAndFoldersInsideTheOwnFolders) {
  write_file(out() / "cut.mp4", "x");
  fs::create_directories(work() / "media" / "abc");
  ASSERT_TRUE(call("reveal", {{"path", (out() / "cut.mp4").string()}}).ok);
  ASSERT_TRUE(call("reveal", {{"path", (work() / "media" / "abc").string()}, {"nearest", nullptr}}).ok);
  ASSERT_EQ(desktop_->revealed.size(), 2u);
  EXPECT_EQ(desktop_->revealed[0], std::make_pair(fs::canonical(out() / "cut.mp4"), false));
  EXPECT_EQ(desktop_->revealed[1], std::make_pair(fs::canonical(work() / "media" / "abc"), true));
}

TEST_F(DesktopCommands, RevealRefusesWhatLiesElsewhere) {
  write_file(root() / "elsewhere.mp4", "x");
  fs::create_symlink(root(), out() / "link");  // inside by name, outside in fact
  const std::string outside = "That file is outside the folders Tovu writes to.";
  EXPECT_EQ(call("reveal", {{"path", (root() / "elsewhere.mp4").string()}}).error, outside);
  EXPECT_EQ(call("reveal", {{"path", (out() / "link" / "elsewhere.mp4").string()}}).error, outside);
  EXPECT_EQ(call("reveal", {{"path", "/etc/passwd"}}).error, outside);
  EXPECT_TRUE(desktop_->revealed.empty());
}

TEST_F(DesktopCommands, RevealOfWhatIsGone) {
  fs::path gone = out() / "project" / "gone.mp4";
  fs::create_directories(out() / "project");
  EXPECT_EQ(call("reveal", {{"path", gone.string()}}).error, gone.string() + " is no longer there.");
  ASSERT_TRUE(call("reveal", {{"path", gone.string()}, {"nearest", true}}).ok);
  EXPECT_EQ(desktop_->revealed.back(), std::make_pair(fs::canonical(out() / "project"), true));

  // The output folder itself is made when it is missing.
  fs::remove_all(out());
  ASSERT_TRUE(call("reveal", {{"path", out().string()}, {"nearest", true}}).ok);
  EXPECT_TRUE(fs::is_directory(out()));
  EXPECT_EQ(desktop_->revealed.back(), std::make_pair(fs::canonical(out()), true));

  desktop_->failure = "no file manager";
  EXPECT_EQ(call("reveal", {{"path", out().string()}}).error,
            "The folder would not open. (no file manager)");
}

// Showing the output folder when it is missing and its drive is full or can only be read (a
// card's lock switch, a drive the system remounted read-only after an error) says that it could
// not be made and why, not that it is no longer there.
TEST_F(DesktopCommands, RevealOfAnOutputFolderItsDriveRefusesSaysWhy) {
  for (const testing::DriveRefusal& c : testing::kDriveRefusals) {
    SCOPED_TRACE(c.name);
    std::string why;
    auto drive = SmallDrive::mount(root() / (std::string("small-") + c.name),
                                   "size=4m,nr_inodes=100", why);
    if (!drive) GTEST_SKIP() << why;
    const fs::path output = root() / (std::string("small-") + c.name) / "Tovu";
    env_.set("TOVU_OUTPUT_DIR", output.string());
    ASSERT_EQ(((*drive).*c.refuse)(), "");
    EXPECT_EQ(call("reveal", {{"path", output.string()}, {"nearest", true}}).error,
              std::string("Tovu couldn't make \u201CTovu\u201D: ") + c.why);
    EXPECT_FALSE(fs::exists(output));
  }
  EXPECT_TRUE(desktop_->revealed.empty());
}

// Showing a file on a share or stick that has stopped answering waits for the drive on a task
// of its own, holding nothing another command needs: its dispatch returns at once, and another
// reveal answers meanwhile.
TEST_F(DesktopCommands, RevealOnAStuckDriveHoldsUpNoOtherCommand) {
  fs::create_directories(work() / "media" / "abc");
  for (const std::string kind : {"bindfs", "exfat"}) {
    SCOPED_TRACE(kind);
    const fs::path at = out() / ("stick-" + kind);
    std::string why;
    auto drive = testing::StoppableDrive::of_kind(kind, at, why, true);
    if (!drive) GTEST_SKIP() << why;
    write_file(at / "cut.mp4", "x");
    drive->stop();
    auto far =
        testing::dispatch_as_the_window(app_, "reveal", {{"path", (at / "cut.mp4").string()}});
    const bool handed_over =
        far.returned.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    const bool asked = testing::a_thread_waits_on_a_drive(std::chrono::seconds(30));
    auto near = testing::dispatch_as_the_window(app_, "reveal",
                                                {{"path", (work() / "media" / "abc").string()}});
    const bool answered =
        near.answer.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    drive->resume();
    EXPECT_TRUE(handed_over) << "the dispatch waited for the drive";
    ASSERT_TRUE(asked) << "nothing asked the drive";
    ASSERT_TRUE(answered) << "another reveal waited for the drive";
    EXPECT_TRUE(near.answer.get().ok);
    EXPECT_TRUE(far.answer.get().ok);
    EXPECT_EQ(desktop_->revealed.back(), std::make_pair(fs::canonical(at / "cut.mp4"), false));
  }
}

// In an output folder that another account can write or owns, that account can swap a folder
// on the way for a link after Tovu looked and before the file manager opens the name it was
// handed. Such a name is never handed over; one that no other account can change is.
TEST_F(DesktopCommands, RevealHandsOverNoNameAnotherAccountCanRedirect) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
  ASSERT_EQ(::chmod(root().c_str(), 0755), 0) << "so that other accounts can get to the output folder";
  const fs::path trip = out() / "Trip";
  const fs::path theirs = root() / "theirs";
  const std::string refused =
      "Another account on this computer can change a folder on the way there, so Tovu won't "
      "open it.";
  const fs::perms open_to_all = fs::perms::all;
  const fs::perms usual = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;
  struct Case {
    const char* name;
    fs::perms output_mode;
    bool output_theirs;
    fs::perms trip_mode;
    bool file_shown;
    bool folder_shown;
  } cases[] = {
      {"an output folder open to all", open_to_all, false, usual, false, false},
      {"an output folder of another account", usual, true, usual, false, false},
      {"a project folder open to all", usual, false, open_to_all, false, true},
      {"a sticky output folder and the user's project folder", open_to_all | fs::perms::sticky_bit,
       false, usual, true, true},
  };
  for (const Case& c : cases) {
    for (const fs::path& target : {trip / "cut.mp4", trip}) {
      const bool shown = target == trip ? c.folder_shown : c.file_shown;
      SCOPED_TRACE(std::string(c.name) + ": " + target.string());
      for (const fs::path& p : {out(), theirs}) fs::remove_all(p);
      write_file(trip / "cut.mp4", "ours");
      write_file(theirs / "cut.mp4", "theirs");
      give_to_other_user(theirs);
      fs::permissions(trip, c.trip_mode);
      fs::permissions(out(), c.output_mode);
      if (c.output_theirs) ASSERT_EQ(::chown(out().c_str(), kOtherUser, kOtherUser), 0);
      // The other account swaps what it can: the project folder in an output folder it can
      // write, else the file in a project folder it can write; where it can write neither
      // folder, nothing.
      desktop_->before_reveal = [&] {
        if (shown) return;
        if (c.trip_mode == open_to_all)
          swap_in(trip / "cut.mp4", theirs / "cut.mp4", Swap::Link);
        else
          swap_in(trip, theirs, Swap::Link);
      };
      desktop_->landed.clear();
      Answer answer = call("reveal", {{"path", target.string()}});
      if (shown) {
        EXPECT_TRUE(answer.ok) << answer.error;
        EXPECT_EQ(desktop_->landed.size(), 1u);
      } else {
        EXPECT_EQ(answer.error, refused);
      }
      for (const fs::path& landed : desktop_->landed)
        EXPECT_TRUE(is_within_lexically(landed, fs::canonical(out()))) << landed;
    }
  }
  // A drive whose folders all show as open to all, mounted below a folder no other account can
  // enter (as under /media/<user>): nobody else can get there, so its names are the user's.
  desktop_->before_reveal = {};
  for (const fs::path& p : {out(), theirs}) fs::remove_all(p);
  write_file(trip / "cut.mp4", "ours");
  fs::permissions(trip, open_to_all);
  fs::permissions(out(), open_to_all);
  ASSERT_EQ(::chmod(root().c_str(), 0700), 0);
  for (const fs::path& target : {trip / "cut.mp4", trip}) {
    SCOPED_TRACE("a drive below the user's own folder: " + target.string());
    desktop_->landed.clear();
    Answer answer = call("reveal", {{"path", target.string()}});
    EXPECT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(desktop_->landed.size(), 1u);
  }
}

TEST_F(DesktopCommands, KnownPagesOpenExactlyByName) {
  for (const char* which : {"changelog", "youtube-terms", "google-access", "stock-key"}) {
    ASSERT_TRUE(call("open_known_page", {{"which", which}}).ok) << which;
  }
  EXPECT_EQ(desktop_->opened.size(), 4u);
  for (const auto& url : desktop_->opened) EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
  EXPECT_EQ(call("open_known_page", {{"which", "Changelog"}}).error, "Tovu has no such page to open.");
  EXPECT_EQ(desktop_->opened.size(), 4u);
}

TEST_F(DesktopCommands, SmallAnswers) {
  Answer about = call("about_this_tovu", Json::object());
  ASSERT_TRUE(about.ok);
  EXPECT_EQ(about.reply.json.dump(),
            Json({{"version", TOVU_VERSION}, {"os", "linux"}, {"arch", "x86_64"}}).dump());
  EXPECT_EQ(call("taskbar_light", Json::object()).reply.json, true);
  EXPECT_TRUE(call("set_dock_icon", {{"png", {137, 80, 78, 71}}}).ok);
  EXPECT_FALSE(call("set_dock_icon", {{"png", {300}}}).ok);
  // No window in this process.
  EXPECT_FALSE(call("set_window_icons", {{"taskbar", {1}}, {"title", {2}}}).ok);
}

TEST_F(DesktopCommands, WindowReadyNeedsTheWindow) {
  EXPECT_FALSE(call("window_ready", Json::object()).ok);
  auto caller = std::make_shared<FakeCaller>();
  EXPECT_TRUE(call("window_ready", Json::object(), caller).ok);
  EXPECT_TRUE(call("window_ready", Json::object(), caller).ok);
  EXPECT_EQ(caller->shown, 2);
}

// The real desktop opens pages with xdg-open, found on PATH, without waiting for it.
TEST_F(DesktopCommands, OpeningGoesThroughXdgOpen) {
  fs::path bin = root() / "bin";
  fs::create_directories(bin);
  write_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.log\"\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  env_.set("PATH", bin.string() + ":/usr/bin:/bin");
  auto result = testing::run_process(
      {TOVU_DESKTOP_EXE, "call", "open_known_page", R"({"which":"stock-key"})"});
  EXPECT_EQ(result.status, 0) << result.err;
  fs::path log = bin / "xdg-open.log";
  for (int i = 0; i < 100 && read_file(log).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(read_file(log), "https://pixabay.com/api/docs/\n");

  env_.set("PATH", (root() / "nothing").string());
  result = testing::run_process(
      {TOVU_DESKTOP_EXE, "call", "open_known_page", R"({"which":"stock-key"})"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err.rfind("Tovu couldn't open your browser. (xdg-open: ", 0), 0u) << result.err;
}

}  // namespace
}  // namespace tovu
