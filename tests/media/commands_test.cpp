#include "media/commands.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <future>

#include "support/video_fixtures.hpp"
#include "command/app.hpp"
#include "lib/child_process.hpp"
#include "lib/opened_folder.hpp"
#include "media/caches.hpp"
#include "support/command_fixture.hpp"
#include "command/run_state.hpp"
#include "support/processes.hpp"
#include "watch/commands.hpp"

namespace tovu {
namespace {

namespace fs = std::filesystem;
using testing::Commands;

TEST_F(Commands, ProbeRefusesPathsThatCouldReachFfprobeAsOptions) {
  testing::write_file(root() / "-x", "not a video");
  const std::string file = (root() / "-x").string();
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {"-x", "\u201C-x\u201D isn't a file Tovu can open."},
      {"proto:" + file, "\u201Cproto:" + file + "\u201D isn't a file Tovu can open."},
      {(root() / "missing.mp4").string(), "No such file: " + (root() / "missing.mp4").string()},
      // An absolute path goes to ffprobe as a file, never as an option or a protocol.
      {file, "That file could not be read. (file:" + file + ": "},
      // Only a regular file reaches ffprobe: opening a pipe or a device could wait for good.
      {(root() / "pipe.mp4").string(),
       "\u201C" + (root() / "pipe.mp4").string() + "\u201D isn't a file Tovu can open."},
      {root().string(), "\u201C" + root().string() + "\u201D isn't a file Tovu can open."},
      {"/dev/zero", "\u201C/dev/zero\u201D isn't a file Tovu can open."},
  };
  ASSERT_EQ(::mkfifo((root() / "pipe.mp4").c_str(), 0600), 0);
  for (const auto& c : cases) {
    EXPECT_EQ(error("probe_video", {{"path", c.path}}).substr(0, c.error.size()), c.error);
  }
}

TEST_F(Commands, AFailureQuotingAPathWithALineBreakIsOneLine) {
  const fs::path sound = root() / "voice\nnote.m4a";
  testing::make_media(sound, {"-f", "lavfi", "-i", "sine=duration=0.2", "-c:a", "aac"});
  EXPECT_EQ(error("probe_video", {{"path", sound.string()}}),
            (root() / "voice\uFFFDnote.m4a").string() + " has no video in it.");
}

// The name given is opened once; a stand-in ffprobe changes what the name leads to before it
// hands over to the real one, as another account writing the folder could.
TEST_F(Commands, FactsSizeAndHashAllComeFromTheFileThatWasOpened) {
  const auto real = find_in_path("ffprobe");
  ASSERT_TRUE(real);
  const fs::path one = root() / "one.mp4", two = root() / "two.mp4";
  testing::make_plain_video(one);
  testing::make_media(two, {"-f", "lavfi", "-i", "testsrc2=size=640x480:rate=30:duration=3",
                            "-c:v", "libx264", "-preset", "ultrafast"});
  const fs::path a = root() / "a.mp4", b = root() / "b.mp4", kept = root() / "a-kept.mp4";
  struct Case {
    const char* name;
    std::string change;  // shell commands run on the first probe, before ffprobe reads
  } cases[] = {
      {"swapped with another video",
       "mv '" + a.string() + "' '" + kept.string() + "' && mv '" + b.string() + "' '" +
           a.string() + "' && mv '" + kept.string() + "' '" + b.string() + "'"},
      // Opened by name, a pipe without a writer would hold ffprobe until its time ran out.
      {"replaced by a pipe",
       "mv '" + a.string() + "' '" + b.string() + "' && mkfifo '" + a.string() + "'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(a);
    fs::copy_file(one, a);
    fs::copy_file(two, b, fs::copy_options::overwrite_existing);
    const uint64_t size = fs::file_size(a);
    const std::string hash = testing::b2sum_file_hash(a);
    const fs::path done = root() / "changed";
    fs::remove(done);
    testing::write_program(root() / "bin" / "ffprobe",
                           "[ \"$1\" = -version ] || [ -e '" + done.string() + "' ] || { " +
                               c.change + " && touch '" + done.string() + "'; }\nexec '" +
                               real->string() + "' \"$@\"\n");
    env_.set("PATH", (root() / "bin").string() + ":/usr/local/bin:/usr/bin:/bin");
    Answer p = call("probe_video", {{"path", a.string()}});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_TRUE(fs::exists(done));
    // The video that was opened, now under the other name.
    EXPECT_EQ(p.reply.json["width"], 320);
    EXPECT_NEAR(p.reply.json["duration_s"].get<double>(), 1.0, 0.1);
    EXPECT_EQ(p.reply.json["size_bytes"], size);
    EXPECT_EQ(p.reply.json["file_hash"], hash);
    EXPECT_EQ(testing::b2sum_file_hash(b), hash);
  }
}

// A shared inbox that any account may write is watched. Once the watch folder has offered a
// video there, another account puts a link to the user's private video under its name: the
// link is not followed. A link where only the user can change it is followed as before.
TEST_F(Commands, AVideoInASharedInboxIsOpenedWithoutFollowingALinkPutThere) {
  register_watch_commands(app_.dispatcher);
  ASSERT_EQ(::chmod(root().c_str(), 0755), 0) << "so that other accounts can get to the inbox";
  const fs::path inbox = root() / "inbox", own = root() / "own";
  const fs::path secret = root() / "private" / "secret.mp4";
  fs::create_directories(secret.parent_path());
  testing::make_media(secret, {"-f", "lavfi", "-i", "testsrc2=size=640x480:rate=30:duration=1",
                               "-c:v", "libx264", "-preset", "ultrafast"});
  ASSERT_EQ(::chmod(secret.parent_path().c_str(), 0700), 0);
  fs::create_directories(inbox);
  fs::create_directories(own);
  ASSERT_EQ(::chmod(inbox.c_str(), 0777), 0);
  Answer set = call("set_watch_folder", {{"folder", inbox.string()}});
  ASSERT_TRUE(set.ok) << set.error;
  const fs::path offered = inbox / "new.mp4";
  testing::make_plain_video(offered);
  const timespec long_ago[2] = {{std::time(nullptr) - 60, 0}, {std::time(nullptr) - 60, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, offered.c_str(), long_ago, 0), 0);
  Answer scan = call("watch_scan", Json::object());
  ASSERT_TRUE(scan.ok) << scan.error;
  ASSERT_EQ(scan.reply.json, Json::array({offered.string()}));

  fs::rename(offered, inbox / "moved.mp4");
  fs::create_symlink(secret, offered);
  EXPECT_EQ(error("probe_video", {{"path", offered.string()}}), kChangeableRoute);

  // In a sticky shared folder the user's own link cannot be changed by another account.
  ASSERT_EQ(::chmod(inbox.c_str(), 01777), 0);
  fs::create_symlink(own, inbox / "mine");
  fs::create_symlink(secret, own / "link.mp4");
  for (const fs::path& path : {own / "link.mp4", inbox / "mine" / "link.mp4"}) {
    Answer p = call("probe_video", {{"path", path.string()}});
    ASSERT_TRUE(p.ok) << path << ": " << p.error;
    EXPECT_EQ(p.reply.json["width"], 640);
  }
}

TEST_F(Commands, ClearCacheWaitsForNoJobAndAnswersWhatItFreed) {
  testing::write_file(work() / "media" / "ab" / "proxy.mp4", std::string(300, 'p'));
  testing::write_file(work() / "cache" / "premade" / "ab" / "c.mp4", std::string(200, 'c'));
  EXPECT_EQ(call("cache_size", Json::object()).reply.json, 500);

  // A background job holds the slot: clearing is refused and nothing is removed.
  EngineJob hang = job("echo started; exec sleep 60", true, true);
  auto outcome = std::async(std::launch::async, [hang] { return run_engine(hang); });
  for (int i = 0;
       i < 1000 &&
       !run_state_of(app_).with_slot([](auto& s) { return s.has_value(); }).value_or(false);
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(error("clear_cache", Json::object()),
            "Tovu is working on something. Try again when it has finished.");
  EXPECT_EQ(call("cache_size", Json::object()).reply.json, 500);
  EXPECT_TRUE(run_state_of(app_).cancel());
  EXPECT_EQ(outcome.get().detail, "cancelled");

  Answer cleared = call("clear_cache", Json::object());
  ASSERT_TRUE(cleared.ok) << cleared.error;
  EXPECT_EQ(cleared.reply.json, 500);
  EXPECT_EQ(call("cache_size", Json::object()).reply.json, 0);
}

TEST_F(Commands, GrowingPreviewAnswersRawBytes) {
  testing::write_file(work() / "media" / "ab" / "proxy.part.mp4", "fragment");
  Answer a = call("growing_preview", {{"fileHash", "ab"}, {"offset", 2}, {"max", 3}});
  ASSERT_TRUE(a.ok && a.reply.bytes);
  EXPECT_EQ(*a.reply.bytes, (std::vector<uint8_t>{8, 0, 0, 0, 0, 0, 0, 0, 'a', 'g', 'm'}));
  EXPECT_EQ(error("growing_preview", {{"fileHash", "../x"}, {"offset", 0}, {"max", 3}}),
            "That is not a video Tovu knows.");
  EXPECT_EQ(call("media", {{"fileHash", "../x"}}).reply.json["ready"], false);
}

}  // namespace
}  // namespace tovu
