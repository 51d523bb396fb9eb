// The people databases: the version gate, meta values, boxes, thumbnails, reel members and
// reads while the engine writes.
#include "people/people_db.hpp"

#include <gtest/gtest.h>

#include "people/people_members.hpp"
#include "people_fixture.hpp"

namespace tovu {
namespace {

using testing::PeopleTest;

// The version is read as a whole number, not compared as text: spaces around it and a plus sign
// are accepted, while a decimal point or trailing letters make it no version at all.
TEST_F(PeopleTest, OnlyVersionTwoCountsAsAScan) {
  struct Case {
    std::optional<std::string> version;
    bool present;
  };
  for (const Case& c : std::vector<Case>{{"2", true},
                                         {" 2 ", true},
                                         {"+2", true},
                                         {"2.0", false},
                                         {"02x", false},
                                         {"3", false},
                                         {"", false},
                                         {std::nullopt, false}}) {
    // PeopleFile creates its tables unconditionally, so the file of the previous case has to go
    // before the next one is written.
    std::filesystem::remove(people_db_path("ab"));
    people("ab", c.version.value_or(""));
    EXPECT_EQ(open_people_db("ab").has_value(), c.present) << c.version.value_or("(no row)");
  }
  // A missing file, or a hash that names no file, is no scan, and nothing is created.
  EXPECT_FALSE(open_people_db("cd").has_value());
  EXPECT_FALSE(open_people_db("../../ab").has_value());
  EXPECT_FALSE(std::filesystem::exists(people_db_path("cd")));
}

TEST_F(PeopleTest, MetaNumbersAndPictureSize) {
  auto file = people("ab");
  struct Case {
    const char* value;
    std::optional<int64_t> read;
  };
  // Numbers are read as floating point and cut toward zero, so 12.9 gives 12 and -3.7 gives -3.
  // Values beyond the 64-bit range, infinity included, stop at its ends, and nan becomes 0. Empty
  // text or trailing letters give no value, which differs from 0.
  for (const Case& c : std::vector<Case>{{"12.9", 12},
                                         {" -3.7 ", -3},
                                         {"+5", 5},
                                         {"1e30", INT64_MAX},
                                         {"-1e300", INT64_MIN},
                                         {"1e999", INT64_MAX},
                                         {"nan", 0},
                                         {"12px", std::nullopt},
                                         {"", std::nullopt}}) {
    file.meta("n", c.value);
    EXPECT_EQ(read_meta_int(file.db(), "n"), c.read) << c.value;
  }
  EXPECT_EQ(read_meta_int(file.db(), "missing"), std::nullopt);
  // A negative size becomes 0 instead of wrapping round to a huge unsigned number.
  file.meta("width", "640").meta("height", "-5");
  FrameSize size = read_frame_size(file.db());
  EXPECT_EQ(size.width, 640u);
  EXPECT_EQ(size.height, 0u);
}

TEST(PeopleBoxes, BoxTextReadsFourFiniteNumbersOrZeros) {
  struct Case {
    const char* text;
    Box box;
  };
  // Reading is all or nothing: one missing, infinite or quoted number, or text after the bracket,
  // gives a box of four zeros and not the part that could be read.
  for (const Case& c : std::vector<Case>{{" [0.1, 0.2, 0.3, 0.4] ", {0.1, 0.2, 0.3, 0.4}},
                                         {"[0.1, 0.2, 0.3]", {}},
                                         {"[0.1, 0.2, 0.3, 1e999]", {}},
                                         {"[0.1, 0.2, 0.3, \"0.4\"]", {}},
                                         {"[0.1, 0.2, 0.3, 0.4] x", {}},
                                         {R"({"x0": 0.1, "x0": 0.2})", {}},
                                         {"", {}}}) {
    Box b = parse_box_json(c.text);
    EXPECT_EQ(box_json(b), box_json(c.box)) << c.text;
  }
  // JSON has no NaN, so that coordinate is written as null while the others keep their decimals.
  EXPECT_EQ(to_compact(box_json(Box{0, NAN, 1, 1})), "[0.0,null,1.0,1.0]");
}

TEST_F(PeopleTest, ThumbnailsAreDataUrlsOrNothing) {
  auto file = people("ab");
  // Three bytes, an empty blob and a NULL; id 4 below has no row. The last three must look alike
  // to callers, so that no data URL without a picture is handed out.
  file.tracklet(1, 0, 500, std::string("\x01\x02\x03", 3))
      .tracklet(2, 0, 500, std::string())
      .tracklet(3, 0, 500);
  EXPECT_EQ(tracklet_thumb(file.db(), 1), "data:image/jpeg;base64,AQID");
  EXPECT_EQ(tracklet_thumb(file.db(), 2), std::nullopt);
  EXPECT_EQ(tracklet_thumb(file.db(), 3), std::nullopt);
  EXPECT_EQ(tracklet_thumb(file.db(), 4), std::nullopt);
  EXPECT_EQ(thumb_data_url(std::string_view("abcd")), "data:image/jpeg;base64,YWJjZA==");
}

TEST_F(PeopleTest, ATimeNearAJoinGivesBothMembers) {
  reel("ee", {{"aa", 0, 60000}, {"bb", 60000, 30000}});
  PeopleMembers members = resolve_people_members("ee");
  using List = std::vector<std::pair<std::string, int64_t>>;
  // Both members are offered 100 ms to either side of the join at 60000, but 300 ms before it just
  // the first is. The second value of each pair is the member's offset in the reel.
  EXPECT_EQ(candidate_members(members, 59900), (List{{"aa", 0}, {"bb", 60000}}));
  EXPECT_EQ(candidate_members(members, 59700), (List{{"aa", 0}}));
  EXPECT_EQ(candidate_members(members, 60100), (List{{"aa", 0}, {"bb", 60000}}));
  // Offset plus duration: 60000 + 30000.
  EXPECT_EQ(member_end_ms(members, "bb"), 90000);
  // A plain video without tovu.db is its own member with no recorded length.
  std::filesystem::remove(work() / "tovu.db");
  PeopleMembers alone = resolve_people_members("aa");
  EXPECT_FALSE(alone.app_db.has_value());
  EXPECT_EQ(candidate_members(alone, 5), (List{{"aa", 0}}));
  EXPECT_EQ(member_end_ms(alone, "aa"), std::nullopt);
}

TEST(PeopleTime, SecondsBecomeWholeMilliseconds) {
  EXPECT_EQ(ms_from_seconds(-2.0), 0);
  // Rounded, not cut: 1.0005 s is 1000.5 ms and becomes 1001. Negative times become 0 and huge
  // ones stop at the largest integer.
  EXPECT_EQ(ms_from_seconds(1.0005), 1001);
  EXPECT_EQ(ms_from_seconds(1e300), INT64_MAX);
}

// The engine writes its people files in WAL mode, so a read during a long write transaction
// answers instead of failing as locked.
TEST_F(PeopleTest, AScanReadsWhileTheEngineWrites) {
  auto file = people("ab");
  // SQLite cannot switch to WAL inside a transaction, so this comes before BEGIN. In WAL mode even
  // an exclusive transaction leaves readers free to see the last committed state.
  file.db().exec("PRAGMA journal_mode=WAL");
  file.meta("state", "detecting").meta("frames", "10").frames({0, 500});
  file.db().exec("BEGIN EXCLUSIVE");
  file.frames({1000, 1500});
  // Two committed frames of 10 give 0.2. The two written in the open transaction must not count,
  // or this would be 0.4.
  EXPECT_EQ(to_compact(ok("people_scan", {{"fileHash", "ab"}})),
            R"({"state":"detecting","scanned":0.2})");
  file.db().exec("COMMIT");
}

}  // namespace
}  // namespace tovu
