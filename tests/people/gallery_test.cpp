// Scan state, gallery and frame boxes.
#include "people/gallery.hpp"

#include <gtest/gtest.h>

#include "people_fixture.hpp"

namespace tovu {
namespace {

using testing::PeopleTest;

// Corners as fractions of the frame: left, top, right, bottom. The picks in the gallery test spell
// out the same four numbers as JSON, so a change here must be made there too.
const Box kTall{0.1, 0.2, 0.3, 0.6};

// Nothing is stored for the video here, yet each command answers normally instead of failing. The
// zero width and height set this answer apart from a scanned video with no frame near the time.
TEST_F(PeopleTest, AVideoNeverScannedShowsNothing) {
  EXPECT_EQ(to_compact(ok("people_scan", {{"fileHash", "aa"}})),
            R"({"state":"none","scanned":0.0})");
  EXPECT_EQ(ok("people_gallery", {{"fileHash", "aa"}, {"limit", 24}}), Json::array());
  EXPECT_EQ(
      to_compact(ok("people_at", {{"fileHash", "aa"}, {"tS", 1.0}})),
      R"({"t_s":null,"width":0,"height":0,"boxes":[],"scan":{"state":"none","scanned":0.0}})");
}

TEST_F(PeopleTest, ScanStateOfAVideoAndOfAReel) {
  struct Case {
    const char* state;   // meta "state", or null for no row
    const char* frames;  // meta "frames", or null
    // Meta "duration_ms", or null.
    const char* duration;
    // How many sampled frames are stored, 500 ms apart.
    int rows;
    const char* answer;
  };
  // Stored frames over expected ones: 40 of 100 gives 0.4, but "done" counts as 1.0 whatever is
  // stored. Without "frames" the length stands in: 10000 ms at two frames a second is 20, and 5 of
  // 20 is 0.25. An unknown or missing state reads as "detecting".
  for (const Case& c : std::vector<Case>{
           {"tracking", "100", nullptr, 40, R"({"state":"tracking","scanned":0.4})"},
           {"done", "100", nullptr, 40, R"({"state":"done","scanned":1.0})"},
           {"resting", "100", nullptr, 40, R"({"state":"detecting","scanned":0.4})"},
           {nullptr, nullptr, "10000", 5, R"({"state":"detecting","scanned":0.25})"},
           {"embedding", nullptr, nullptr, 5, R"({"state":"embedding","scanned":1.0})"},
           {"detecting", "0", nullptr, 5, R"({"state":"detecting","scanned":0.0})"},
       }) {
    // Rows of the case before would otherwise add to this one's count.
    std::filesystem::remove(people_db_path("aa"));
    auto file = people("aa");
    if (c.state) file.meta("state", c.state);
    if (c.frames) file.meta("frames", c.frames);
    if (c.duration) file.meta("duration_ms", c.duration);
    for (int i = 0; i < c.rows; ++i) file.frames({i * 500});
    EXPECT_EQ(to_compact(ok("people_scan", {{"fileHash", "aa"}})), c.answer) << c.answer;
  }
  // A reel whose second member has no scan yet: the least advanced state, and the second
  // member's frames (from its recorded length) count as not scanned.
  std::filesystem::remove(people_db_path("aa"));
  people("aa").meta("state", "done").meta("frames", "100");
  // Each member has its start on the reel and its length, in ms. The 150 s of bb make 300 frames,
  // so 100 of 400 are scanned.
  reel("ee", {{"aa", 0, 50000}, {"bb", 50000, 150000}});
  EXPECT_EQ(to_compact(ok("people_scan", {{"fileHash", "ee"}})),
            R"({"state":"detecting","scanned":0.25})");
}

TEST_F(PeopleTest, GalleryTilesByKeyWithTheirPicks) {
  reel("ee", {{"aa", 0, 60000}, {"bb", 60000, 30000}});
  people("aa")
      .tile(1, "person", 11, 1000, 0.5)
      .tile(2, "cat", 12, 1000, 0.9)
      .tile(3, "dog", 13, 2000, 0.3)
      .tracklet(3, 2000, 2500, std::string("\x01", 1))
      .box(11, 1000, kTall, "person", 1);
  auto bb = people("bb");
  bb.tile(1, "person", 21, 500, 0.5).tile(4, "person", 22, 500, 0.7);
  // The text 'x' stands where the sort key belongs.
  bb.db().exec("INSERT INTO gallery VALUES (5, 'person', 23, 0, 1, 1, 'x', 1, NULL)");
  auto db = app_db();
  // Two current picks of the same subject, and a removed one.
  db.exec(
      "INSERT INTO targets (file_hash, member_hash, t_ms, box, class, box_id, current, "
      "created_at) VALUES ('ee', 'aa', 1000, '[0.1,0.2,0.3,0.6]', 'person', NULL, 1, 'x'),"
      "('ee', 'aa', 1000, '[0.1,0.2,0.3,0.6]', 'person', 11, 1, 'x'),"
      "('ee', 'bb', 500, '[0.1,0.2,0.3,0.6]', 'person', 21, 0, 'x')");
  // Highest key first: 0.7, then the two of 0.5. The limit cuts off the dog at 0.3; the cat's 0.9
  // would lead if cats were listed.
  Json tiles = ok("people_gallery", {{"fileHash", "ee"}, {"limit", 3}});
  std::vector<std::string> seen;
  for (const auto& t : tiles) {
    // Both videos have a tracklet 1, so the member is needed to tell tiles apart. Times are on the
    // reel's line: 500 ms into bb is 60.5 s.
    seen.push_back(t["member_hash"].get<std::string>() + ":" +
                   std::to_string(t["tracklet"].get<int64_t>()) + "@" + to_compact(t["t_s"]) +
                   " picked " + to_compact(t["picked"]));
  }
  // Equal keys keep the member order; the cat and the unreadable key are left out.
  EXPECT_EQ(seen, (std::vector<std::string>{"bb:4@60.5 picked null", "aa:1@1.0 picked 1",
                                            "bb:1@60.5 picked null"}));
  EXPECT_EQ(to_compact(tiles[1]),
            R"({"tracklet":1,"member_hash":"aa","class":"person","box_id":11,"t_s":1.0,)"
            R"("seconds":2.5,"height_px":120.0,"thumb":null,"picked":1})");
  Json all = ok("people_gallery", {{"fileHash", "ee"}, {"limit", 24}});
  ASSERT_EQ(all.size(), 4u);
  // The dog comes last, and AQ== is its one stored byte, 0x01, in base64.
  EXPECT_EQ(all[3]["thumb"], "data:image/jpeg;base64,AQ==");  // from the tracklet
  // A limit of 0 means no tiles, not no limit.
  EXPECT_EQ(ok("people_gallery", {{"fileHash", "ee"}, {"limit", 0}}), Json::array());
}

TEST_F(PeopleTest, FrameBoxesAtTheNearestSampledFrame) {
  people("aa")
      .meta("width", "640")
      .meta("height", "360")
      .box(1, 1000, {0.5, 0.1, 0.7, 0.6})
      .box(2, 1000, {0.1, 0.1, 0.3, 0.6}, "dog")
      .box(3, 1000, {0.3, 0.6, 0.7, 1.0}, "person", std::nullopt, 1)  // the camera carrier
      .box(4, 1000, {0.2, 0.1, 0.3, 0.6}, "cat")
      .box(5, 1500, {0.2, 0.2, 0.4, 0.8});
  struct Case {
    double t_s;
    std::string frame_and_ids;
  };
  // Frames exist at 1.0 and 1.5 s. Halfway, at 1.25, the earlier wins. A frame 0.26 s away is
  // still used, one 0.3 s away is not. The cat and the carrier are left out of the ids.
  for (const Case& c : std::vector<Case>{{1.25, "1.0:2,1"},
                                         {1.251, "1.5:5"},
                                         {0.74, "1.0:2,1"},
                                         {1.76, "1.5:5"},
                                         {1.8, "null:"},
                                         {-3, "null:"}}) {
    Json at = ok("people_at", {{"fileHash", "aa"}, {"tS", c.t_s}});
    std::string ids;
    for (const auto& b : at["boxes"]) ids += (ids.empty() ? "" : ",") + to_compact(b["id"]);
    EXPECT_EQ(to_compact(at["t_s"]) + ":" + ids, c.frame_and_ids) << c.t_s;
    // The size is given even when no frame is near enough.
    EXPECT_EQ(at["width"], 640);
    EXPECT_EQ(at["scan"]["state"], "detecting");
  }
  EXPECT_EQ(to_compact(ok("people_at", {{"fileHash", "aa"}, {"tS", 1.0}})["boxes"][0]),
            R"({"id":2,"class":"dog","box":[0.1,0.1,0.3,0.6],"score":0.9})");
  // A time that is not a number is an error, unlike one outside the video, which gives a null
  // frame.
  EXPECT_EQ(error("people_at", {{"fileHash", "aa"}, {"tS", NAN}}), kTimeUnreadable);
}

}  // namespace
}  // namespace tovu
