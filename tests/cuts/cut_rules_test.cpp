#include "cuts/cut_rules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/db_fixture.hpp"
#include "support/temp_env.hpp"

namespace tovu::cuts {
namespace {

using testing::TestDb;

TEST(CutRules, SecondsBecomeMilliseconds) {
  const int64_t max = std::numeric_limits<int64_t>::max();
  struct Case {
    double seconds;
    int64_t ms;
  } cases[] = {
      {1.5, 1500},
      {0.0025, 3},  // halves away from zero, not to even
      {0.0005, 1},
      {0.0004, 0},
      {0, 0},
      {-3, 0},
      {std::nan(""), 0},
      {-std::numeric_limits<double>::infinity(), 0},
      {1e15, 1000000000000000000},
      {1e300, max},
      {std::numeric_limits<double>::infinity(), max},
  };
  for (const auto& c : cases) EXPECT_EQ(seconds_to_ms(c.seconds), c.ms) << c.seconds;
}

// Which moments each level's rules put in the cut, and where they play.
TEST(CutRules, EachLevelReadsTheCutItCanKnow) {
  testing::TempDir dir;
  struct Case {
    int level;
    std::string in_cut;  // ids of kept moments
    std::string edges;   // their effective edges
  } cases[] = {
      // Engine choice only; the engine's edges.
      {1, "1,2", "1000-1800,3000-4000"},
      // The user's adds and removals count; still the engine's edges.
      {2, "2,4", "3000-4000,7000-8000"},
      // And the user's trims.
      {3, "2,4", "3200-3900,7000-8000"},
      {4, "2,4", "3200-3900,7000-8000"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir.path() / "tovu.db");
    TestDb data(dir.path(), c.level);
    int64_t run = data.add_run();
    // 1: chosen, then taken out; 2: chosen, trimmed; 3: not chosen; 4: added by the user.
    data.add_moment(run, 1000, 2000,
                    {{"auto_selected", 1}, {"user_kept", 0}, {"cut_end_ms", 1800}});
    data.add_moment(run, 3000, 4000,
                    {{"auto_selected", 1}, {"user_start_ms", 3200}, {"user_end_ms", 3900}});
    data.add_moment(run, 5000, 6000);
    data.add_moment(run, 7000, 8000, {{"user_added", 1}});
    CutRules rules = cut_rules_for(data.open());
    auto ids = data.text("SELECT group_concat(id, ',') FROM (SELECT id FROM segments WHERE " +
                         rules.in_cut + " ORDER BY id)");
    auto edges =
        data.text("SELECT group_concat(e, ',') FROM (SELECT " + rules.cut_start + " || '-' || " +
                  rules.cut_end + " AS e FROM segments WHERE " + rules.in_cut + " ORDER BY id)");
    EXPECT_EQ(ids.value_or(""), c.in_cut) << "level " << c.level;
    EXPECT_EQ(edges.value_or(""), c.edges) << "level " << c.level;
  }
}

}  // namespace
}  // namespace tovu::cuts
