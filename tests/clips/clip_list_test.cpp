#include "clips/clip_list.hpp"

#include <gtest/gtest.h>

#include "clips_fixture.hpp"

namespace tovu {
namespace {

using testing::ClipsTest;
using testing::kHash;

std::string file_with(const std::string& extra) {
  return R"({"file_hash":"abc123","clips":[{"start_s":1,"end_s":4}])" + extra + "}";
}

TEST_F(ClipsTest, AMarkedClipIsPlacedInsideTheSegmentOfItsStartAndStretchedToThreeSeconds) {
  struct Case {
    const char* extra;  // joins and duration of the file
    double start, end;
    double want_start, want_end;  // the stored bounds; NaN for a refusal
  } cases[] = {
      {"", 10, 11, 10, 13},
      {R"(,"duration_s":100)", 99, 99.5, 97, 100},
      {R"(,"duration_s":100)", 150, 151, 97, 100},
      {R"(,"joins":[60],"duration_s":120)", 58, 70, 57, 60},
      {R"(,"joins":[60],"duration_s":120)", 59, 59.5, 57, 60},
      {R"(,"joins":[60],"duration_s":120)", 60, 61, 60, 63},
      {R"(,"joins":[60,62.995],"duration_s":120)", 60, 61, 60, 63},
      {R"(,"joins":[60,62.5],"duration_s":120)", 60, 61, NAN, NAN},
      {R"(,"duration_s":0)", 1, 5, NAN, NAN},
      {R"(,"joins":[150],"duration_s":100)", 160, 161, NAN, NAN},
      {"", -5, -4, 0, 3},
      {"", 20, 10, 20, 23},
      {"", 12.344, 20.005, 12.34, 20.01},
      {R"(,"joins":[30])", 31, 32, 31, 34},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.extra) + " " + std::to_string(c.start));
    const std::string before = file_with(c.extra);
    put_clips(before);
    Answer a = call("add_clip", {{"fileHash", kHash}, {"startS", c.start}, {"endS", c.end}});
    if (std::isnan(c.want_start)) {
      EXPECT_EQ(a.error, "There isn't room for a clip there.");
      EXPECT_EQ(stored(), before);
      continue;
    }
    ASSERT_TRUE(a.ok) << a.error;
    Json clip = stored_json()["clips"].back();
    EXPECT_EQ(clip["start_s"], c.want_start);
    EXPECT_EQ(clip["end_s"], c.want_end);
    EXPECT_EQ(a.reply.json["clips"].back()["startS"], c.want_start);
  }
}

TEST(JoinTimes, AreTheNumbersOfTheListInFileOrder) {
  EXPECT_EQ(collect_join_times(Json::parse(R"(["x",30,null,2.5])")),
            (std::vector<double>{30, 2.5}));
  EXPECT_TRUE(collect_join_times(Json::parse(R"({"a":1})")).empty());
}

TEST_F(ClipsTest, AMarkedClipCarriesExactlyItsKeysAndTheSameBoundsTwiceGiveTwoClips) {
  put_clips(file_with(""));
  ok("add_clip", {{"fileHash", kHash}, {"startS", 10}, {"endS", 13}});
  Json view = ok("add_clip", {{"fileHash", kHash}, {"startS", 10}, {"endS", 13}});
  ASSERT_EQ(view["clips"].size(), 3u);
  Json clip = stored_json()["clips"][1];
  clip.erase("edited_at");
  EXPECT_EQ(
      clip,
      Json::parse(
          R"({"end_s":13,"kept":true,"mine":true,"reason":"Marked by you","said":"","start_s":10,"title":null,"type":null})"));
  EXPECT_EQ(view["clips"][2]["reason"], "Marked by you");
}

TEST_F(ClipsTest, RemovingFindsTheClipWithinFiveMillisecondsAndOnlyTakesTheUsersOwn) {
  put_clips(
      R"({"file_hash":"abc123","clips":[{"start_s":5,"end_s":8},{"start_s":10,"end_s":13,"mine":true},{"start_s":20,"end_s":23,"mine":true}]})");
  EXPECT_EQ(error("remove_clip", {{"fileHash", kHash}, {"startS", 10.01}, {"endS", 13}}),
            "That clip isn't in the list any more.");
  EXPECT_EQ(error("remove_clip", {{"fileHash", kHash}, {"startS", 5}, {"endS", 8}}),
            "Only a clip you marked can be removed. Leave this one unkept instead.");
  Json view = ok("remove_clip", {{"fileHash", kHash}, {"startS", 10.004}, {"endS", 12.996}});
  ASSERT_EQ(view["clips"].size(), 2u);
  EXPECT_EQ(view["clips"][0]["startS"], 5.0);
  EXPECT_EQ(view["clips"][1]["startS"], 20.0);
}

TEST_F(ClipsTest, ClipsAnswersNullForAVideoWithoutAFileAndGrantsEverySavedClip) {
  EXPECT_EQ(ok("clips", {{"fileHash", kHash}}), Json(nullptr));
  put_clips(
      R"({"file_hash":"abc123","clips":[{"start_s":1,"end_s":4,"saved":{"path":"/o/a.mp4"}},{"start_s":5,"end_s":8,"kept":true}]})");
  Json view = ok("clips", {{"fileHash", kHash}});
  EXPECT_EQ(view["clips"].size(), 2u);
  EXPECT_EQ(grants_->files, std::set<std::string>{"/o/a.mp4"});
  EXPECT_TRUE(grants_->trees.empty());
}

}  // namespace
}  // namespace tovu
