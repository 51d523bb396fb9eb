/*
 * Drives the watched-folder logic at three levels: plain functions on a Watch value, the JSON text
 * of that value, and the registered commands that load, change and save watch.json. Real files
 * with chosen sizes and ages are laid out in a temporary tree, then a scan is compared with the
 * videos it should offer. A Watch pairs a folder with a map from path to file stamp, and a video
 * whose stamp still matches its entry is not offered again. Command tests share the state on disk,
 * so a folder has to be set before a video can be marked done. The later ones add threads, to hold
 * a lock, a walk or a drive at a chosen moment.
 */
#include "watch/watch.hpp"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <algorithm>
#include <future>

#include "command/app.hpp"
#include "lib/files.hpp"
#include "support/fuse_mount.hpp"
#include "support/temp_env.hpp"
#include "watch/commands.hpp"

namespace tovu {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

// The present, for scans that are handed a time. A fixed value makes ages exact however slowly a
// test runs: an age of 60 gives a modification time of 1,999,999,940.
constexpr uint64_t kNow = 2'000'000'000;

// A file of the given size whose modification time is the given number of seconds ago.
void make_video(const fs::path& path, size_t size, uint64_t age_s, uint64_t now = kNow) {
  // The write has to come before utimes, because writing sets the modification time to the real
  // present and would undo the chosen age.
  write_file(path, std::string(size, 'v'));
  struct timeval times[2] = {};
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(now - age_s);
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

// Strips the temporary root so that expectations can be short literals. lexically_relative works
// on the text of the paths alone, so a link in a result would show under its own name, not its
// target's.
std::vector<std::string> relative(const std::vector<std::string>& paths, const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(fs::path(p).lexically_relative(root).string());
  return out;
}

// Gives each test an empty watched folder and an output folder beside it, neither inside the
// other, so the overlap rules stay out of the way unless a test passes another output folder.
class WatchFolder : public testing::TempEnvTest {
 protected:
  void SetUp() override {
    // The base goes first, since folder_ and the output folder are both built on the temporary
    // tree it provides.
    TempEnvTest::SetUp();
    folder_ = root() / "watched";
    fs::create_directories(folder_);
    fs::create_directories(out());
  }
  // Starts with nothing seen at each call. A test that marks videos must keep its own Watch, or
  // the marks are lost with the temporary.
  Watch watching() const { return Watch{path_text(folder_), {}}; }
  std::vector<std::string> scan(const Watch& w) {
    return relative(watch_scan_paths(w, out(), kNow), folder_);
  }
  fs::path folder_;
};

// Each refused case breaks one rule while its age of 60 seconds is well settled, so a wrong answer
// points at that rule. Extensions match in either case, and a file four folders down is still
// reached while one five down is not.
TEST_F(WatchFolder, WalkOffersOnlySettledVisibleVideosWithinFourLevels) {
  struct Case {
    std::string path;
    size_t size;
    bool offered;
  } cases[] = {
      {"a.MP4", 10, true},
      {"b.M2TS", 10, true},
      {"c.mpg", 10, false},
      {"empty.mp4", 0, false},
      {".hidden.mp4", 10, false},
      {".dir/in-hidden.mp4", 10, false},
      {"1/2/3/4/four.mkv", 10, true},
      {"1/2/3/4/5/five.mkv", 10, false},
      {"noext", 10, false},
  };
  for (const auto& c : cases) make_video(folder_ / c.path, c.size, 60);
  // The target is itself a settled, non-empty mp4 outside the folder, so it would turn up through
  // link.mp4 or linked-dir if the walk followed links to files or folders.
  make_video(root() / "elsewhere" / "linked.mp4", 10, 60);
  fs::create_symlink(root() / "elsewhere" / "linked.mp4", folder_ / "link.mp4");
  fs::create_directory_symlink(root() / "elsewhere", folder_ / "linked-dir");

  std::vector<std::string> expected;
  for (const auto& c : cases) {
    if (c.offered) expected.push_back(c.path);
  }
  auto got = scan(watching());
  // Both lists are sorted because this test is about which videos are offered; their order has a
  // test of its own.
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
}

// Brackets the settling time: a video changed 5 seconds ago is held back and one changed 10
// seconds ago is offered.
TEST_F(WatchFolder, NewFileWaitsToSettleAndIsNotOfferedAgainOnceDone) {
  Watch w = watching();
  make_video(folder_ / "new.mp4", 10, 5);
  EXPECT_TRUE(scan(w).empty());
  make_video(folder_ / "new.mp4", 10, 10);
  EXPECT_EQ(scan(w), std::vector<std::string>{"new.mp4"});

  ASSERT_TRUE(mark_watch_done(w, path_text(folder_ / "new.mp4")));
  EXPECT_TRUE(scan(w).empty());
  // The path is still in seen, but its entry describes 10 bytes at the earlier time. The stamp no
  // longer matches, so the video counts as new.
  make_video(folder_ / "new.mp4", 11, 30);  // grown and settled again
  EXPECT_EQ(scan(w), std::vector<std::string>{"new.mp4"});

  // Age 0 puts the modification time exactly at kNow, so this one is still settling and must not
  // join the list.
  make_video(folder_ / "future.mp4", 10, 0);
  EXPECT_EQ(scan(w), std::vector<std::string>{"new.mp4"});
}

TEST_F(WatchFolder, OrdersOldestFirstThenByPathAndAnswersAtMostFifty) {
  for (const char* name : {"c.mp4", "a.mp4", "b.mp4"}) make_video(folder_ / name, 10, 100);
  make_video(folder_ / "z-older.mp4", 10, 200);
  EXPECT_EQ(scan(watching()), (std::vector<std::string>{"z-older.mp4", "a.mp4", "b.mp4", "c.mp4"}));

  // Ages run from 1000 for m0 to 1059 for m59, all older than the four videos above. The oldest
  // fifty are therefore m59 down to m10, which shows that the cut comes after sorting.
  for (int i = 0; i < 60; ++i)
    make_video(folder_ / ("m" + std::to_string(i) + ".mov"), 5, 1000 + i);
  auto got = scan(watching());
  ASSERT_EQ(got.size(), 50u);
  EXPECT_EQ(got.front(), "m59.mov");
  EXPECT_EQ(got.back(), "m10.mov");
}

TEST_F(WatchFolder, OutputFolderInsideTheWatchedFolderIsNeverOffered) {
  make_video(folder_ / "made" / "cut.mp4", 10, 60);
  make_video(folder_ / "mine.mp4", 10, 60);
  // With the usual output folder both videos are offered, which proves that the exclusion below
  // comes from the output folder and not from the name or depth of "made".
  EXPECT_EQ(scan(watching()).size(), 2u);
  EXPECT_EQ(relative(watch_scan_paths(watching(), folder_ / "made", kNow), folder_),
            std::vector<std::string>{"mine.mp4"});
  // The output folder reached through a link still names the same place.
  fs::create_directory_symlink(folder_ / "made", root() / "out-link");
  EXPECT_EQ(relative(watch_scan_paths(watching(), root() / "out-link", kNow), folder_),
            std::vector<std::string>{"mine.mp4"});
  // When the output folder is the watched folder itself, everything in it lies inside the output,
  // so nothing is left to offer.
  EXPECT_TRUE(watch_scan_paths(watching(), folder_, kNow).empty());
}

// Overlap is refused in both directions: a folder equal to or inside the output folder, and one
// that contains it, as root() does. A relative path gets the same text as a missing folder, even
// though "watched" exists under the root.
TEST_F(WatchFolder, RefusesMissingRelativeAndOverlappingFolders) {
  fs::create_directories(out() / "inner");
  struct Case {
    std::string folder;
    const char* refusal;
  } cases[] = {
      {"watched", kWatchFolderMissing},        {(root() / "missing").string(), kWatchFolderMissing},
      {out().string(), kWatchFolderOverlaps},  {(out() / "inner").string(), kWatchFolderOverlaps},
      {root().string(), kWatchFolderOverlaps}, {folder_.string(), nullptr},
  };
  for (const auto& c : cases) {
    auto refusal = watch_refusal_text(c.folder, out());
    if (c.refusal) {
      // A refusal that fails to come appears as "none" in the failure message, instead of an empty
      // optional being read.
      EXPECT_EQ(refusal.value_or("none"), c.refusal) << c.folder;
    } else {
      EXPECT_FALSE(refusal) << c.folder;
    }
  }
}

TEST_F(WatchFolder, DoneOutsideTheFolderOrWithoutOneChangesNothing) {
  make_video(root() / "other.mp4", 10, 60);
  Watch w = watching();
  EXPECT_FALSE(mark_watch_done(w, path_text(root() / "other.mp4")));
  // "watched-not" begins with the same letters as "watched", so a bare text prefix test would
  // accept it. Belonging to the folder has to be decided on whole path components.
  EXPECT_FALSE(mark_watch_done(w, path_text(root() / "watched-not" / "x.mp4")));
  Watch none;
  EXPECT_FALSE(mark_watch_done(none, path_text(folder_ / "x.mp4")));
  EXPECT_TRUE(w.seen.empty());
  // A file that is gone leaves seen as it was.
  EXPECT_TRUE(mark_watch_done(w, path_text(folder_ / "gone.mp4")));
  EXPECT_TRUE(w.seen.empty());
}

// Entries for 4990 handled videos, 20 missing files, one changed file and the newly marked one add
// up to 5012 before trimming. The bound may drop missing files, but dropping a handled video would
// make the scan offer it a second time.
TEST_F(WatchFolder, BoundForgetsGoneFilesFirstAndNeverAHandledVideo) {
  Watch w = watching();
  // 4990 handled videos still present, 20 entries for files since removed, 1 changed file.
  for (int i = 0; i < 4990; ++i) {
    auto path = folder_ / ("v" + std::to_string(i) + ".mp4");
    make_video(path, 1, 60);
    w.seen[path_text(path)] = *file_stamp(path);
  }
  for (int i = 0; i < 20; ++i) w.seen[path_text(folder_ / ("0gone" + std::to_string(i)))] = {1, 1};
  make_video(folder_ / "changed.mp4", 5, 60);
  // Neither number fits the file, which has 5 bytes and a time near kNow, so this entry protects
  // nothing: the video is offered whether or not the entry survives.
  w.seen[path_text(folder_ / "changed.mp4")] = {4, 1};
  // The leading 0 sorts this path before the v ones, so forgetting entries in plain key order
  // would lose the video that was just marked.
  make_video(folder_ / "0new.mp4", 1, 60);
  ASSERT_TRUE(mark_watch_done(w, path_text(folder_ / "0new.mp4")));
  EXPECT_EQ(w.seen.size(), kWatchSeenLimit);
  EXPECT_TRUE(w.seen.count(path_text(folder_ / "0new.mp4")));
  EXPECT_EQ(scan(w), std::vector<std::string>{"changed.mp4"});

  // Past the bound with nothing gone or changed, every handled video stays remembered.
  for (int i = 0; i < 12; ++i) {
    auto path = folder_ / ("w" + std::to_string(i) + ".mp4");
    make_video(path, 1, 60);
    ASSERT_TRUE(mark_watch_done(w, path_text(path)));
  }
  // Marking the changed video replaces its stale stamp. Now 4990 + 1 + 12 + 1 = 5004 present
  // videos are all handled, and the bound gives way so that none of them returns.
  ASSERT_TRUE(mark_watch_done(w, path_text(folder_ / "changed.mp4")));
  EXPECT_GT(w.seen.size(), kWatchSeenLimit);
  EXPECT_TRUE(scan(w).empty());
}

// State is read as an object or as a positional array, and unknown keys are ignored. One bad
// stamp, a folder of the wrong type, a repeated key or cut-off text yields an empty Watch, so a
// folder is never kept with only part of its seen entries.
TEST(WatchFile, ReadsObjectOrArrayAndRefusesMalformedStateWhole) {
  struct Case {
    const char* text;
    std::string folder;
    size_t seen;
  } cases[] = {
      {R"({"folder":"/w","seen":{"/w/a.mp4":[1,2]},"other":true})", "/w", 1},
      {R"(["/w",{"/w/a.mp4":[1,2],"/w/b.mp4":[3,4]}])", "/w", 2},
      {R"({"seen":{}})", "", 0},
      {R"({"folder":"/w","seen":{"/w/a.mp4":5}})", "", 0},
      {R"({"folder":"/w","seen":{"/w/a.mp4":[1,2,3]}})", "", 0},
      {R"({"folder":"/w","seen":{"/w/a.mp4":[1,-2]}})", "", 0},
      {R"({"folder":"/w","seen":{"/w/a.mp4":[1,2.5]}})", "", 0},
      {R"({"folder":7})", "", 0},
      {R"({"folder":"/w")", "", 0},
      {R"({"folder":"/old","folder":"/w","seen":{}})", "", 0},
  };
  for (const auto& c : cases) {
    Watch w = parse_watch(c.text);
    EXPECT_EQ(w.folder, c.folder) << c.text;
    EXPECT_EQ(w.seen.size(), c.seen) << c.text;
  }
}

TEST(WatchFile, WritesCompactWithSortedKeysAndEscapes) {
  // The entries are given out of order. Output sorts them by bytes, so the name starting with 0xC3
  // comes last; the quote and backslash are escaped, while the UTF-8 bytes pass through unchanged.
  Watch w{"/w", {{"/w/b.mp4", {3, 4}}, {"/w/a\"q\\.mp4", {1, 2}}, {"/w/\xC3\xA9.mp4", {5, 6}}}};
  EXPECT_EQ(serialize_watch(w),
            "{\"folder\":\"/w\",\"seen\":{\"/w/a\\\"q\\\\.mp4\":[1,2],\"/w/b.mp4\":[3,4],"
            "\"/w/\xC3\xA9.mp4\":[5,6]}}");
  EXPECT_EQ(serialize_watch(Watch{}), R"({"folder":"","seen":{}})");
}

TEST(WatchFile, FailedSaveLeavesTheOldFile) {
  testing::TempDir dir;
  auto file = dir.path() / "watch.json";
  // save_watch returns the failure text, so an empty result means success. The first save also
  // shows that its temporary file does not stay behind.
  ASSERT_FALSE(save_watch(file, Watch{"/a", {}}));
  EXPECT_FALSE(fs::exists(dir.path() / "watch.json.part"));
  // A directory under that name cannot be opened for writing, so the save fails before watch.json
  // is touched and the earlier content must still be readable.
  fs::create_directory(dir.path() / "watch.json.part");  // the temporary name is taken
  auto failure = save_watch(file, Watch{"/b", {}});
  ASSERT_TRUE(failure);
  EXPECT_FALSE(failure->empty());
  EXPECT_EQ(testing::read_file(file), R"({"folder":"/a","seen":{}})");
}

// Adds an App with the watch commands registered, so tests go through the dispatcher with JSON
// arguments and see the same answers a caller would.
class WatchCommands : public WatchFolder {
 protected:
  void SetUp() override {
    WatchFolder::SetUp();
    register_watch_commands(app_.dispatcher);
  }
  Answer call(const std::string& name, Json args = Json::object()) {
    CallContext context{app_, nullptr, nullptr, name};
    // The result of find is dereferenced directly, so name must be a registered command.
    return run_command(*app_.dispatcher.find(name), context, args);
  }
  Json ok(const std::string& name, Json args = Json::object()) {
    Answer a = call(name, std::move(args));
    // EXPECT is needed here, as the ASSERT forms return without a value and only compile in void
    // functions. After a failure the test goes on with whatever reply the answer holds.
    EXPECT_TRUE(a.ok) << name << ": " << a.error;
    return a.reply.json;
  }
  std::string stored() { return testing::read_file(work() / "watch.json"); }
  App app_;
};

TEST_F(WatchCommands, SettingAFolderMarksWhatIsThereAndStoppingForgetsIt) {
  make_video(folder_ / "old.mp4", 10, 3600);
  make_video(folder_ / "sub" / "fresh.mov", 10, 1);
  // The space and tab around the path must be trimmed, since the reply and the stored folder carry
  // the bare path.
  Json state = ok("set_watch_folder", {{"folder", " " + folder_.string() + "\t"}});
  EXPECT_EQ(state, Json({{"folder", folder_.string()}, {"present", true}}));
  // Both videos count as seen at once, including the one in a subfolder with an age of just 1
  // second. Choosing a folder marks unsettled files too, or they would be offered as new a little
  // later.
  EXPECT_EQ(Watch(load_watch()).seen.size(), 2u);
  EXPECT_EQ(ok("watch_scan"), Json::array());
  EXPECT_EQ(ok("watch_state"), state);

  // Null, empty and blank text all stop the watch, as does leaving the argument out, and the seen
  // entries go along with the folder.
  for (Json folder : {Json(nullptr), Json(""), Json("  ")}) {
    EXPECT_EQ(ok("set_watch_folder", {{"folder", folder}}),
              Json({{"folder", nullptr}, {"present", false}}));
    EXPECT_EQ(stored(), R"({"folder":"","seen":{}})");
  }
  EXPECT_EQ(ok("set_watch_folder"), Json({{"folder", nullptr}, {"present", false}}));
  EXPECT_EQ(ok("watch_scan"), Json::array());
}

// The same refusal text reaches the caller in two ways: watch_folder_refusal succeeds and returns
// it as its reply, while set_watch_folder fails with it as the error and leaves the stored bytes
// alone.
TEST_F(WatchCommands, RefusalsAreAnsweredOrFailTheChangeWithoutWriting) {
  fs::create_directories(out() / "inner");
  ok("set_watch_folder", {{"folder", folder_.string()}});
  std::string before = stored();
  for (const auto& folder : {out() / "inner", root(), root() / "missing", fs::path("watched")}) {
    Answer a = call("set_watch_folder", {{"folder", folder.string()}});
    EXPECT_FALSE(a.ok) << folder;
    EXPECT_EQ(Json(a.error), ok("watch_folder_refusal", {{"folder", folder.string()}}));
  }
  EXPECT_EQ(call("set_watch_folder", {{"folder", (out() / "inner").string()}}).error,
            kWatchFolderOverlaps);
  EXPECT_EQ(call("set_watch_folder", {{"folder", "watched"}}).error, kWatchFolderMissing);
  EXPECT_EQ(ok("watch_folder_refusal", {{"folder", " " + folder_.string()}}), nullptr);
  EXPECT_EQ(stored(), before);
}

TEST_F(WatchCommands, DoneRecordsTheVideoAndLeavesOthersAlone) {
  ok("set_watch_folder", {{"folder", folder_.string()}});
  // The command is given no time by the test, so the age is counted from the real clock here; one
  // counted from kNow could lie in the future.
  make_video(folder_ / "new.mp4", 10, 60, std::time(nullptr));
  EXPECT_EQ(ok("watch_scan"), Json::array({(folder_ / "new.mp4").string()}));
  EXPECT_EQ(ok("watch_done", {{"path", (folder_ / "new.mp4").string()}}), nullptr);
  EXPECT_EQ(ok("watch_scan"), Json::array());

  std::string before = stored();
  make_video(root() / "outside.mp4", 10, 60);
  // A video outside the folder is not an error for the caller: the command succeeds with null and
  // watch.json stays byte for byte the same.
  EXPECT_EQ(ok("watch_done", {{"path", (root() / "outside.mp4").string()}}), nullptr);
  EXPECT_EQ(stored(), before);
}

// Another window's change holds the lock beside watch.json from its read to its write.
TEST_F(WatchCommands, DoneWaitsForAnotherWritersChangeAndKeepsIt) {
  ok("set_watch_folder", {{"folder", folder_.string()}});
  make_video(folder_ / "mine.mp4", 10, 60);
  make_video(folder_ / "theirs.mp4", 10, 60);
  std::string lock_error;
  auto lock = FileLock::acquire(lock_path_for(work() / "watch.json"), lock_error);
  ASSERT_TRUE(lock) << lock_error;
  // Read while the lock is held, as another writer would do. The copy knows nothing of mine.mp4,
  // so a watch_done that did not wait would have its entry overwritten by the save below.
  Watch theirs = load_watch();
  auto done = std::async(std::launch::async, [&] {
    return call("watch_done", {{"path", (folder_ / "mine.mp4").string()}});
  });
  // Gives the other thread time to reach the lock. The result is not checked; the proof is that
  // both entries are present at the end.
  done.wait_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(mark_watch_done(theirs, path_text(folder_ / "theirs.mp4")));
  ASSERT_FALSE(save_watch(work() / "watch.json", theirs));
  // Releases the lock only after the save, so watch_done then reads a file that already holds
  // theirs.mp4 and adds its own entry to it.
  lock.reset();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(done.get().ok);
  Watch now = load_watch();
  EXPECT_TRUE(now.seen.contains(path_text(folder_ / "mine.mp4")));
  EXPECT_TRUE(now.seen.contains(path_text(folder_ / "theirs.mp4")));
}

// A video handled on a watched share or stick that has stopped answering is looked at before
// watch.json is taken: stopping the watch, or choosing another folder, goes on meanwhile.
TEST_F(WatchCommands, DoneOnAStuckDriveHoldsUpNoOtherChange) {
  for (const std::string kind : {"bindfs", "exfat"}) {
    SCOPED_TRACE(kind);
    const fs::path at = root() / ("share-" + kind);
    std::string why;
    auto drive = testing::StoppableDrive::of_kind(kind, at, why, true);
    // Skipping returns from the whole test, so a kind that cannot be mounted also ends the rounds
    // after it.
    if (!drive) GTEST_SKIP() << why;
    ok("set_watch_folder", {{"folder", at.string()}});
    make_video(at / "new.mp4", 10, 60);
    drive->stop();
    auto done = std::async(std::launch::async, [&] {
      return call("watch_done", {{"path", (at / "new.mp4").string()}});
    });
    // Waits until some thread is really blocked on the drive. Without this, the stop below could
    // run before watch_done got that far and would prove nothing.
    const bool asked = testing::a_thread_waits_on_a_drive(std::chrono::seconds(30));
    auto stopped = std::async(std::launch::async, [&] { return call("set_watch_folder"); });
    const bool answered = stopped.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // Must come before the assertions. A future from std::async blocks in its destructor until its
    // thread ends, so leaving early with the drive still stopped could hang the test.
    drive->resume();
    ASSERT_TRUE(asked) << "nothing asked the drive";
    EXPECT_TRUE(answered) << "stopping the watch waited for the drive";
    EXPECT_TRUE(stopped.get().ok);
    EXPECT_TRUE(done.get().ok);
    // The delayed watch_done finishes after the watch was stopped, and must neither bring the
    // folder back nor add its video.
    EXPECT_EQ(stored(), R"({"folder":"","seen":{}})");
  }
}

// A choice of folder whose walk is slow, and a later one made meanwhile: the later stands,
// and the slow one answers what it stored. A walk never holds up the other writers.
TEST_F(WatchCommands, OfTwoChoicesWhoseWalksOverlapTheLaterStands) {
  const fs::path later = root() / "later";
  make_video(folder_ / "slow.mp4", 10, 60);
  make_video(later / "quick.mp4", 10, 60);
  for (bool stopping : {false, true}) {
    SCOPED_TRACE(stopping ? "the later choice stops watching" : "the later choice is a folder");
    std::promise<void> walked, chosen;
    WatchState answered;
    auto slow = std::async(std::launch::async, [&] {
      // The callback holds the first choice between its walk and its save: it reports that point,
      // then waits for the later choice. It may run once per round, as a second set_value on the
      // same promise would throw.
      return choose_watch_folder(path_text(folder_), answered, [&] {
        walked.set_value();
        chosen.get_future().wait_for(std::chrono::seconds(10));
      });
    });
    ASSERT_EQ(walked.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // This has to finish while the first choice is still held, which shows that no lock is kept
    // during the walk.
    Json quick = ok("set_watch_folder", {{"folder", stopping ? Json() : Json(later.string())}});
    chosen.set_value();
    ASSERT_EQ(slow.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(slow.get());
    // The overtaken choice reports no failure, but its answer describes the later choice, so its
    // caller does not show a folder that is not being watched.
    EXPECT_EQ(Json(write_record(answered)), quick);
    Watch now = load_watch();
    EXPECT_EQ(now.folder, stopping ? "" : later.string());
    // One entry is quick.mp4 from the later folder. The slow walk's own finding, slow.mp4, must
    // not be merged into it.
    EXPECT_EQ(now.seen.size(), stopping ? 0u : 1u);
  }
}

TEST_F(WatchCommands, AMalformedStateFileMeansNothingIsWatched) {
  // The folder is valid and only the seen entry is bad, yet the whole state is refused, so even
  // the settled video added below is not offered.
  write_file(work() / "watch.json", R"({"folder":")" + folder_.string() + R"(","seen":{"/a":5}})");
  EXPECT_EQ(ok("watch_state"), Json({{"folder", nullptr}, {"present", false}}));
  make_video(folder_ / "new.mp4", 10, 60, std::time(nullptr));
  EXPECT_EQ(ok("watch_scan"), Json::array());
}

// What the loop took and did not finish with (Tovu closed, or the user stopped its run) is
// offered again by the next start; what it finished with, or took the plain way, is not.
TEST_F(WatchCommands, AVideoWhoseMakingWasCutShortIsOfferedAgainAtTheNextStart) {
  ok("set_watch_folder", {{"folder", folder_.string()}});
  const uint64_t now = std::time(nullptr);
  for (const char* name : {"cut-short.mp4", "finished.mp4", "plain.mp4", "changed.mp4", "gone.mp4"}) {
    make_video(folder_ / name, 10, 60, now);
  }
  auto path = [&](const char* name) { return (folder_ / name).string(); };
  // With "making" set, a video is marked seen and also noted as in progress. plain.mp4 is marked
  // without it, so an interruption leaves nothing to offer again.
  for (const char* name : {"cut-short.mp4", "finished.mp4", "changed.mp4", "gone.mp4"}) {
    EXPECT_EQ(ok("watch_done", {{"path", path(name)}, {"making", true}}), nullptr);
  }
  EXPECT_EQ(ok("watch_done", {{"path", path("plain.mp4")}}), nullptr);
  EXPECT_EQ(ok("watch_finished", {{"path", path("finished.mp4")}}), nullptr);
  // A new size breaks the match with the recorded stamp, so this video goes back to the scan and
  // has to leave the list of unfinished ones.
  make_video(folder_ / "changed.mp4", 20, 60, now);
  fs::remove(folder_ / "gone.mp4");
  // A start after that: each command reads the files afresh, as a new process does.
  EXPECT_EQ(ok("watch_unfinished"), Json::array({path("cut-short.mp4")}));
  // The changed video is the scan's again, as any changed file is; none is offered twice.
  EXPECT_EQ(ok("watch_scan"), Json::array({path("changed.mp4")}));
  // The note on disk is down to one path: watch_finished removed finished.mp4, and the changed and
  // missing videos have been dropped as well.
  EXPECT_EQ(load_watch_making(), std::vector<std::string>{path("cut-short.mp4")});
  // Taken again and cut short again, it is still there for the start after.
  EXPECT_EQ(ok("watch_done", {{"path", path("cut-short.mp4")}, {"making", true}}), nullptr);
  EXPECT_EQ(ok("watch_unfinished"), Json::array({path("cut-short.mp4")}));
  // watch.json keeps exactly the form it had.
  EXPECT_EQ(stored().find("making"), std::string::npos);

  // A folder chosen again starts afresh; an unreadable note holds nothing.
  ok("set_watch_folder", {{"folder", folder_.string()}});
  // Choosing even the same folder again clears the note, so cut-short.mp4 now counts as one of the
  // videos that were already there.
  EXPECT_EQ(ok("watch_unfinished"), Json::array());
  EXPECT_FALSE(fs::exists(watch_making_path()));
  write_file(watch_making_path(), R"({"a":1})");
  EXPECT_EQ(ok("watch_unfinished"), Json::array());
}

// A folder counts as gone when it lies under the home folder and is no longer a directory there.
// Elsewhere a missing path may belong to a drive that is unplugged, so it is not reported as gone.
TEST_F(WatchFolder, AFolderGoneFromTheHomeDriveIsToldFromADriveThatIsOut) {
  const fs::path home = testing::TempEnvTest::home();
  fs::create_directories(home / "Videos");
  write_file(home / "Videos" / "a-file", "x");
  struct Case {
    fs::path folder;
    bool gone;
  } cases[] = {
      {home / "Videos" / "renamed", true},
      {home / "Videos" / "deep" / "deeper", true},
      {home / "Videos" / "a-file", true},  // no folder any more
      {home / "Videos", false},            // there
      {root() / "media" / "STICK" / "clips", false},
      {"/nonexistent-drive/clips", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(watch_folder_gone(c.folder, home), c.gone) << c.folder;
    WatchState state = watch_state_of(c.folder.string());
    EXPECT_EQ(state.gone.value_or(false), c.gone) << c.folder;
    // A folder that is there, or may come back, is answered as it always was.
    if (!c.gone) {
      // The field has to be absent, not false, which value_or(false) above cannot tell apart.
      EXPECT_FALSE(state.gone.has_value()) << c.folder;
    }
  }
}

}  // namespace
}  // namespace tovu
