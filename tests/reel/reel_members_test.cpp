#include "reel/reel_members.hpp"

#include <gtest/gtest.h>

namespace tovu {
namespace {

EngineDb memory_db(bool with_reels) {
  sql::Database db(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (with_reels) {
    db.exec(
        "CREATE TABLE reels (file_hash TEXT); CREATE TABLE reel_members (reel_hash TEXT, "
        "position INTEGER, file_hash TEXT, source_file TEXT, offset_ms INTEGER, duration_ms "
        "INTEGER);"
        "INSERT INTO reel_members VALUES ('r', 2, 'c', '/v/c.mp4', 150000, 30000),"
        "('r', 0, 'a', '/v/a.mp4', 0, 60000), ('r', 1, 'b', '/v/b.mp4', 60000, 90000),"
        "('twice', 0, 'a', '/v/a.mp4', 0, 1000), ('twice', 1, 'a', '/v/a.mp4', 1000, 1000),"
        "('bad', 0, 'a', NULL, 0, 1000)");
  }
  return EngineDb(std::move(db));
}

TEST(ReelMembers, PlainVideoIsItsOwnEndlessMember) {
  for (bool with_reels : {false, true}) {
    auto db = memory_db(with_reels);
    auto layout = load_reel_members(db, "abc");
    ASSERT_EQ(layout.members.size(), 1u);
    EXPECT_EQ(layout.members[0].file_hash, "abc");
    EXPECT_EQ(layout.members[0].source_file, "");
    EXPECT_EQ(layout.members[0].offset_ms, 0);
    EXPECT_EQ(layout.members[0].duration_ms, 9223372036854775807);
    auto span = locate_reel_member(layout.members, -500, 1500);
    EXPECT_EQ(span.local_start_ms, 0);
    EXPECT_EQ(span.local_end_ms, 2000);
  }
}

TEST(ReelMembers, MembersInOrderAndTheLaterOffsetWins) {
  auto db = memory_db(true);
  auto layout = load_reel_members(db, "r");
  ASSERT_EQ(layout.members.size(), 3u);
  EXPECT_EQ(layout.members[0].file_hash, "a");
  EXPECT_EQ(layout.members[2].source_file, "/v/c.mp4");
  auto twice = load_reel_members(db, "twice");
  EXPECT_EQ(twice.members.size(), 2u);
  EXPECT_EQ(twice.offsets.at("a"), 1000);
}

TEST(ReelMembers, NullColumnFailsTheWholeCall) {
  auto db = memory_db(true);
  EXPECT_THROW(load_reel_members(db, "bad"), sql::Error);
}

TEST(ReelMembers, LocateMapsReelTimeOntoOneMember) {
  std::vector<ReelMember> members = {
      {"a", "/a", 0, 60000}, {"b", "/b", 60000, 90000}, {"c", "/c", 150000, 30000}};
  struct Case {
    int64_t start, end;
    const char* hash;
    int64_t local_start, local_end;
  } cases[] = {
      {70000, 80000, "b", 10000, 20000},
      {170000, 200000, "c", 20000, 30000},
      {60000, 61000, "b", 0, 1000},
      {5000, 2000, "a", 5000, 2000},  // an inverted range stays inverted
  };
  for (const auto& c : cases) {
    auto span = locate_reel_member(members, c.start, c.end);
    EXPECT_EQ(span.file_hash, c.hash) << c.start;
    EXPECT_EQ(span.local_start_ms, c.local_start) << c.start;
    EXPECT_EQ(span.local_end_ms, c.local_end) << c.start;
  }
  std::vector<ReelMember> late = {{"a", "/a", 5000, 60000}};
  auto span = locate_reel_member(late, 1000, 3000);
  EXPECT_EQ(span.local_start_ms, 0);
  EXPECT_EQ(span.local_end_ms, 2000);
}

}  // namespace
}  // namespace tovu
