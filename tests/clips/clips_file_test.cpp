/*
 * Checks how a stored list of clips is parsed, shown, edited and refused. The plain tests call the
 * reader, the view and the path resolver directly. The ClipsTest ones put a file in the fixture's
 * work folder, send commands through the dispatcher and then look at the bytes left on disk, so
 * they pin key order and number format as well as content. The last test holds one file's lock
 * itself while edits run on other threads, to see which of them has to wait.
 */
#include "clips/clips_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <thread>

#include "clips_fixture.hpp"
#include "support/processes.hpp"

namespace tovu {
namespace {

using testing::ClipsTest;
using testing::kHash;
using testing::without_now;

// Gives the exact text of a golden file, which serves either as the starting content of a test or
// as the bytes a rewrite must leave.
std::string golden(const std::string& name) {
  return testing::read_file(std::filesystem::path(TOVU_CLIPS_GOLDEN) / name);
}

TEST(ClipsFileReading, AFileWithOnlyItsHashReadsWithEveryDefaultInItsView) {
  ClipsFile file = read_clips_file(R"({"file_hash":"ab"})");
  // Comparing compact text pins the order of the keys and the form of the numbers too, for example
  // 0.0 rather than 0.
  EXPECT_EQ(
      to_compact(write_json(clips_view(file))),
      R"({"fileHash":"ab","sources":[],"durationS":0.0,"madeAt":"","chosenBy":{"picker":"","model":null,"costUsd":0.0,"detail":null},"teaserEndsS":null,"adReads":[],"joins":[],"asked":null,"clips":[]})");
}

TEST(ClipsFileReading, AClipShowsEveryViewKeyInOrderWithTheStoredValuesAndDefaults) {
  // The poster gives just a path, so cx 0.5 and looked false are filled in. The broll triple
  // becomes an object with words and use added, the two text keys come out sorted, and
  // translations does not reach the view. Whole seconds turn into 1.0 and 4.0, while music keeps
  // its 7.
  ClipsFile file = read_clips_file(R"({"file_hash":"ab","chosen_by":{"from":"action"},"clips":[
    {"start_s":1,"end_s":4,"music":7,"poster":{"path":"/p.jpg"},"post":{"coverS":2.5,"text":{"x":"b","all":"a"}},
     "translations":{"fr":"x"},"cut_words":[[1,2]],"words":[[1,1.5,"hi"]],"broll":[[1,2,"sky"]]}]})");
  Json view = write_json(clips_view(file));
  // The default view in the test above has no such key, so from is shown when the file holds one
  // and otherwise left out.
  EXPECT_EQ(view["chosenBy"]["from"], "action");
  EXPECT_EQ(
      to_compact(view["clips"][0]),
      R"({"startS":1.0,"endS":4.0,"hookS":null,"kind":null,"title":null,"otherTitles":[],"reason":null,"score":null,"parts":null,"broll":[{"atS":1.0,"endS":2.0,"what":"sky","words":"","use":true}],"said":"","cutWords":[[1.0,2.0]],"pauses":[],"music":7,"saved":null,"kept":false,"found":null,"words":[[1.0,1.5,"hi"]],"poster":{"path":"/p.jpg","cx":0.5,"looked":false},"editedAt":null,"post":{"to":[],"text":{"all":"a","x":"b"},"when":null,"posted":{},"skip":false,"coverS":2.5},"mine":false,"new":false})");
}

TEST(ClipsFileReading, WhatDoesNotFitTheRecordMakesTheWholeFileUnreadableNamingTheFault) {
  const std::string reading =
      "Tovu couldn't read the clips it suggested last time. Find clips again to replace them. (";
  // The second member is a fragment the error must contain. An empty one is found in any text, so
  // for the trailing x just the opening sentence is checked.
  struct Case {
    const char* text;
    const char* names;
  } cases[] = {
      {R"({"file_hash":"ab","clips":[{"start_s":1}]})", "end_s"},
      {R"({"file_hash":"ab","file_hash":"cd"})", "file_hash"},
      {R"({"file_hash":"ab","clips":[{"start_s":1,"end_s":2,"kept":null}]})", "kept"},
      {R"({"file_hash":"ab","clips":[{"start_s":1,"end_s":2,"cut_words":[[1,2,3]]}]})",
       "cut_words"},
      {R"({"file_hash":"ab","clips":[{"start_s":1,"end_s":2,"words":[[1,2]]}]})", "text"},
      {R"({"sources":[]})", "file_hash"},
      {R"({"file_hash":"ab"} x)", ""},
      {R"({"file_hash":"ab","clips":[{"start_s":"1","end_s":2}]})", "start_s"},
  };
  for (const auto& c : cases) {
    ParsedClips parsed = parse_clips_file(c.text);
    EXPECT_FALSE(parsed.file) << c.text;
    // Searching backwards from position 0 can match at the start alone, which makes this a test
    // for a prefix.
    EXPECT_EQ(parsed.error.rfind(reading, 0), 0u) << parsed.error;
    EXPECT_NE(parsed.error.find(c.names), std::string::npos) << c.text << " -> " << parsed.error;
  }
}

TEST(ClipsFilePath, AcceptsOneToSixtyFourHexDigitsInTheCaseGiven) {
  EXPECT_EQ(resolve_clip_list_path("ABCdef09")->filename(), "ABCdef09.json");
  EXPECT_TRUE(resolve_clip_list_path(std::string(64, 'a')));
  // 65 digits is one past the limit, g is no hex digit, and ../ab would lead out of the folder.
  // The explicit length 3 keeps the NUL in the string; without it the literal would end there and
  // be the valid name ab.
  for (std::string bad : {std::string(65, 'a'), std::string(), std::string("abg"),
                          std::string("../ab"), std::string("ab\0", 3), std::string("-ab")}) {
    EXPECT_FALSE(resolve_clip_list_path(bad)) << bad;
  }
}

TEST_F(ClipsTest, ARewriteSortsKeysKeepsUnknownKeysAndWholeNumbersByteForByte) {
  put_clips(golden("engine_written.json"));
  // The start and end together say which clip is meant, so both must equal those of a clip in the
  // golden file.
  Json view =
      ok("edit_clip",
         {{"fileHash", kHash}, {"startS", 100}, {"endS", 130.25}, {"edit", {{"kept", true}}}});
  EXPECT_EQ(stored(), golden("kept_rewrite.json"));
  EXPECT_FALSE(view["clips"][0].contains("translations"));
  EXPECT_EQ(view["clips"][0]["post"]["coverS"], 3.0);
}

TEST_F(ClipsTest, AnAddedClipIsAppendedAndTheFileRewrittenByteForByte) {
  put_clips(golden("engine_written.json"));
  ok("add_clip", {{"fileHash", kHash}, {"startS", 12.344}, {"endS", 20.005}});
  // The stamp is replaced only if it has the exact layout the fixture's pattern expects, so a
  // changed time format makes this comparison fail.
  EXPECT_EQ(without_now(stored()), golden("added_clip.json"));
  // No working copy of the edit may stay beside the file. The suffix is spelled out here, so it
  // has to follow if the naming of that copy changes.
  EXPECT_FALSE(
      std::filesystem::exists(clips_file().string() + ".editing-" + std::to_string(::getpid())));
}

TEST_F(ClipsTest, ARewriteThatWouldNotReadBackWritesNothingAndFails) {
  // No file_hash: the free document takes the clip, the typed record would not read.
  const std::string before = R"({"clips":[]})";
  put_clips(before);
  // The second try must fail just as the first did, which shows that a failed edit leaves nothing
  // behind that alters the next one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The local string hides the fixture's error function from its own declaration on, so the call
    // needs this->.
    std::string error = this->error("add_clip", {{"fileHash", kHash}, {"startS", 1}, {"endS", 4}});
    EXPECT_NE(error.find("Tovu couldn't read the clips it suggested last time."),
              std::string::npos);
    EXPECT_NE(error.find("file_hash"), std::string::npos) << error;
  }
  EXPECT_EQ(stored(), before);
  EXPECT_NE(error("clips", {{"fileHash", kHash}}).find("file_hash"), std::string::npos);
}

TEST_F(ClipsTest, EditsFailWithTheOpeningReadingAndListSentences) {
  // This has to come before the first put_clips: the failure to open depends on there being no
  // file yet.
  EXPECT_EQ(error("add_clip", {{"fileHash", kHash}, {"startS", 1}, {"endS", 4}})
                .rfind("Tovu couldn't open its list of clips. (", 0),
            0u);
  put_clips("{not json");
  EXPECT_EQ(error("remove_clip", {{"fileHash", kHash}, {"startS", 1}, {"endS", 4}})
                .rfind("Tovu couldn't read the clips it suggested last time. Find clips again to "
                       "replace them. (",
                       0),
            0u);
  // Both texts are valid JSON of the wrong shape, a list at the top and an object where the clips
  // list belongs. They get a sentence of their own, without a detail in brackets.
  for (const char* doc : {"[1]", R"({"file_hash":"ab","clips":{}})"}) {
    put_clips(doc);
    EXPECT_EQ(error("remove_clip", {{"fileHash", kHash}, {"startS", 1}, {"endS", 4}}),
              "Tovu couldn't read its list of clips.");
    EXPECT_EQ(error("edit_clip",
                    {{"fileHash", kHash}, {"startS", 1}, {"endS", 4}, {"edit", Json::object()}}),
              "Tovu couldn't read its list of clips.");
    EXPECT_EQ(stored(), doc);
  }
  EXPECT_EQ(error("clips", {{"fileHash", "xyz"}}), "That isn't a video Tovu knows.");
  EXPECT_EQ(error("add_clip", {{"fileHash", "../../etc"}, {"startS", 1}, {"endS", 4}}),
            "That isn't a video Tovu knows.");
}

// The free document keeps only the last of a repeated key, so a rewrite of such a file would
// lose what the others held: every edit refuses it with the sentence `clips` gives. A value of
// the wrong type is refused when the edited list is written. Either way the file stays as it
// was.
TEST_F(ClipsTest, AFileThatDoesNotReadStrictlyIsNeverRewritten) {
  // The edits below aim at this clip, from 10 to 13, so a refusal can't come from the clip being
  // absent. In the first file it sits in the second clips list; keeping just that list would lose
  // the kept clip from 1 to 4.
  const std::string mine = R"({"start_s":10,"end_s":13,"mine":true})";
  const struct {
    std::string before;
    bool repeats_a_key;
  } files[] = {
      {R"({"file_hash":"abc123","clips":[{"start_s":1,"end_s":4,"kept":true}],"clips":[)" + mine +
           "]}",
       true},
      {R"({"file_hash":"abc123","clips":[{"start_s":10,"end_s":13,"mine":true,"title":"a","title":"b"}]})",
       true},
      {R"({"file_hash":"abc123","clips":[)" + mine + R"(,{"start_s":1,"end_s":"4"}]})", false},
  };
  const Json span = {{"fileHash", kHash}, {"startS", 10}, {"endS", 13}};
  Json edit = span;
  edit["edit"] = {{"kept", true}};
  const std::string unreadable = "Tovu couldn't read the clips it suggested last time.";
  for (const auto& [before, repeats_a_key] : files) {
    SCOPED_TRACE(before);
    put_clips(before);
    // The refusal of the reading command is the yardstick: for a repeated key the edits must give
    // the same sentence in full, for a wrong type only the same opening.
    const std::string refusal = error("clips", {{"fileHash", kHash}});
    EXPECT_EQ(refusal.rfind(unreadable, 0), 0u);
    for (const auto& [name, args] : {std::pair{"add_clip", span}, std::pair{"edit_clip", edit},
                                     std::pair{"remove_clip", span}}) {
      const std::string refused = error(name, args);
      if (repeats_a_key) EXPECT_EQ(refused, refusal) << name;
      EXPECT_EQ(refused.rfind(unreadable, 0), 0u) << name;
    }
    EXPECT_EQ(stored(), before);
  }
}

// A clips file is opened only when it is a regular file: a FIFO would hold every clips command
// forever, a link to a device would be read until memory runs out.
TEST_F(ClipsTest, AClipsFileThatIsNoRegularFileIsRefusedAtOnce) {
  std::filesystem::create_directories(clips_file().parent_path());
  for (const char* kind : {"fifo", "device"}) {
    SCOPED_TRACE(kind);
    // Clears what the previous round made, since neither a FIFO nor a link can be created over an
    // existing name. For the link this removes the link itself, not the device.
    std::filesystem::remove(clips_file());
    if (std::string(kind) == "fifo") {
      ASSERT_EQ(::mkfifo(clips_file().c_str(), 0600), 0);
    } else {
      std::filesystem::create_symlink("/dev/zero", clips_file());
    }
    const std::string refusal = "Tovu couldn't open its list of clips. (Not a regular file)";
    EXPECT_EQ(error("clips", {{"fileHash", kHash}}), refusal);
    EXPECT_EQ(error("add_clip", {{"fileHash", kHash}, {"startS", 1}, {"endS", 4}}), refusal);
  }
}

}  // namespace
}  // namespace tovu

namespace tovu {
namespace {

// Another process holds one video's clips file (its advisory lock): an edit of that video waits
// for it, and an edit of another video in this process goes on meanwhile.
TEST_F(ClipsTest, AVideosFileHeldElsewhereHoldsUpOnlyItsOwnEdits) {
  put_clips(golden("engine_written.json"));
  put_clips(golden("engine_written.json"), "def456");
  std::string error;
  // The test's own hold on the lock stands in for the other process.
  std::optional<FileLock> elsewhere = FileLock::acquire(lock_path_for(clips_file()), error);
  ASSERT_TRUE(error.empty()) << error;
  // launch::async forces a thread of its own. A deferred task would not start before get, and the
  // loop below would never see it waiting.
  auto held_up = std::async(std::launch::async, [] {
    return edit_clip_list(kHash, [](Json& document) { document["note"] = "held up"; });
  });
  // Until the first edit waits for the file's lock.
  auto waiting = [&] { return testing::someone_waits_on(lock_path_for(clips_file())); };
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !waiting() && std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
  }
  ASSERT_TRUE(waiting());
  auto other = std::async(std::launch::async, [] {
    return edit_clip_list("def456", [](Json& document) { document["note"] = "free"; });
  });
  // The wait is bounded and its result checked with EXPECT, so the test still goes on to release
  // the lock if the other edit is stuck.
  const bool went_on = other.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  EXPECT_TRUE(went_on) << "another video's edit waited for the held file";
  // A wait of zero seconds just asks for the state: timeout means the first edit is still running.
  EXPECT_EQ(held_up.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  // The lock must be released before get, which would otherwise wait for an edit that waits for
  // this very lock.
  elsewhere.reset();
  held_up.get();
  other.get();
  EXPECT_EQ(stored_json()["note"], "held up");
  EXPECT_EQ(stored_json("def456")["note"], "free");
}

}  // namespace
}  // namespace tovu
