#include "clips/clip_projects.hpp"

#include <gtest/gtest.h>

#include <future>

#include "clips_fixture.hpp"
#include "support/fuse_mount.hpp"

namespace tovu {
namespace {

using testing::ClipsTest;

TEST_F(ClipsTest, ClipProjectsSummariseEveryClipsFileNewestFirst) {
  EXPECT_EQ(ok("clip_projects", Json::object()), Json::array());
  put_clips(
      R"({"file_hash":"a1","made_at":"2025-03-01T10:00:00+00:00","chosen_by":{"picker":"ai"},"clips":[
    {"start_s":1,"end_s":4,"kept":true,"saved":{"path":"/o/1.mp4"},"post":{"posted":{"x":"url"}}},
    {"start_s":5,"end_s":8,"kept":true,"saved":{"path":"/o/2.mp4"},"post":{"posted":{}},"poster":{"path":"/p/2.jpg","looked":true}},
    {"start_s":9,"end_s":12,"post":{"posted":{"x":"url"}},"poster":{"path":"/p/3.jpg"}}]})",
      "a1");
  put_clips(R"({"file_hash":"b2","made_at":"2025-03-02T09:00:00+00:00","sources":["/v/b.mp4"]})",
            "b2");
  put_clips(R"({"file_hash":"c3"})", "c3");
  put_clips(R"({"file_hash":"d4","clips":[{"start_s":1}]})", "d4");
  testing::write_file(work() / "clips" / "notes.JSON", R"({"file_hash":"e5"})");
  testing::write_file(work() / "clips" / "a1.json.editing-77", R"({"file_hash":"f6"})");
  settings(R"({"hidden_recents":["b2"]})");

  Json list = ok("clip_projects", Json::object());
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["fileHash"], "b2");
  EXPECT_EQ(list[0]["hidden"], true);
  EXPECT_EQ(list[2]["fileHash"], "c3");
  EXPECT_EQ(
      to_compact(list[1]),
      R"({"fileHash":"a1","sources":[],"durationS":0.0,"madeAt":"2025-03-01T10:00:00+00:00","picker":"ai","found":3,"kept":2,"saved":2,"posted":1,"poster":{"path":"/p/2.jpg","cx":0.5,"looked":true},"hidden":false})");
}

TEST_F(ClipsTest, ArchivedClipsKeepOnlyClipsWhoseSavedFileIsStillThere) {
  EXPECT_EQ(ok("archived_clips", Json::object()), Json::array());
  const auto made = root() / "made.mp4";
  testing::write_file(made, "video");
  const auto deleted = work() / "clips" / "deleted";
  testing::write_file(
      deleted / "a1.json",
      R"({"file_hash":"a1","clips":[{"start_s":1,"end_s":4,"saved":{"path":"/gone/1.mp4"}},{"start_s":5,"end_s":8,"saved":{"path":")" +
          made.string() + R"("}},{"start_s":9,"end_s":12}]})");
  testing::write_file(deleted / "b2.json",
                      R"({"file_hash":"b2","clips":[{"start_s":1,"end_s":4,"saved":{"path":")" +
                          root().string() + R"("}}]})");
  const std::string before = testing::read_file(deleted / "a1.json");
  Json list = ok("archived_clips", Json::object());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["fileHash"], "a1");
  ASSERT_EQ(list[0]["clips"].size(), 1u);
  EXPECT_EQ(list[0]["clips"][0]["startS"], 5.0);
  EXPECT_EQ(grants_->files, std::set<std::string>{made.string()});
  EXPECT_EQ(testing::read_file(deleted / "a1.json"), before);
}

// A clip saved on a share or stick that has stopped answering holds up no listing of the
// archive: it is left out as not there (and not granted), and every other clip is answered as
// it is.
TEST_F(ClipsTest, ArchivedClipsOnAStuckDriveHoldUpNoListing) {
  const auto near = root() / "near.mp4";
  testing::write_file(near, "video");
  for (const std::string kind : {"bindfs", "exfat"}) {
    SCOPED_TRACE(kind);
    const auto at = root() / ("share-" + kind);
    std::string why;
    auto drive = testing::StoppableDrive::of_kind(kind, at, why, true);
    if (!drive) GTEST_SKIP() << why;
    const auto far = at / "far.mp4";
    testing::write_file(far, "video");
    testing::write_file(work() / "clips" / "deleted" / "a1.json",
                        R"({"file_hash":"a1","clips":[{"start_s":1,"end_s":4,"saved":{"path":")" +
                            far.string() + R"("}},{"start_s":5,"end_s":8,"saved":{"path":")" +
                            near.string() + R"("}}]})");
    drive->stop();
    auto listed =
        std::async(std::launch::async, [&] { return call("archived_clips", Json::object()); });
    const bool answered = listed.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    Answer a = answered ? listed.get() : Answer{};
    drive->resume();
    ASSERT_TRUE(answered) << "the listing waited for the drive";
    ASSERT_TRUE(a.ok) << a.error;
    ASSERT_EQ(a.reply.json.size(), 1u);
    ASSERT_EQ(a.reply.json[0]["clips"].size(), 1u);
    EXPECT_EQ(a.reply.json[0]["clips"][0]["startS"], 5.0);
    EXPECT_EQ(grants_->files, std::set<std::string>{near.string()});
  }
}

}  // namespace
}  // namespace tovu
