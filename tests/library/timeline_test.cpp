// The project timeline, read through the real dispatcher from an engine database.
#include <gtest/gtest.h>

#include <memory>

#include "command/app.hpp"
#include "library/timeline_commands.hpp"
#include "settings/settings_file.hpp"
#include "support/db_fixture.hpp"
#include "support/temp_env.hpp"

namespace tovu::testing {
namespace {

// Fills an engine database with runs, moments, labels and proposals, then asks the timeline
// command for one file hash and checks the JSON it answers. The database is made on the first use
// of data(), so a test can also ask before there is one. Rows are written in milliseconds of their
// own video, and answers come in seconds, on the reel's clock when the hash is a reel's.
class Timeline : public TempEnvTest {
 protected:
  // The base class sets up the environment first, and the command must be registered before
  // call(), which uses the dispatcher's find result without checking it.
  void SetUp() override {
    TempEnvTest::SetUp();
    register_timeline_commands(app_.dispatcher);
  }
  // The level counts only on the first call in a test; later calls return the database that
  // already exists.
  TestDb& data(int level = kNewestSchemaLevel) {
    if (!data_) data_ = std::make_unique<TestDb>(work(), level);
    return *data_;
  }
  Answer call(const std::string& hash) {
    CallContext context{app_, nullptr, nullptr, "timeline"};
    return run_command(*app_.dispatcher.find("timeline"), context, {{"fileHash", hash}});
  }
  // Uses EXPECT because gtest's ASSERT macros cannot stand in a function that returns a value.
  // After a failure the error is reported and the test goes on.
  Json view(const std::string& hash) {
    Answer a = call(hash);
    EXPECT_TRUE(a.ok) << a.error;
    return a.reply.json;
  }
  // Every row shares one batch, so the ordinal tells the proposals apart.
  void add_proposal(const std::string& hash, int64_t ordinal, int64_t start_ms, int64_t end_ms) {
    data().insert("proposals", {{"file_hash", hash},
                                {"source_file", "/videos/x.mp4"},
                                {"batch", "b1"},
                                {"ordinal", ordinal},
                                {"start_ms", start_ms},
                                {"end_ms", end_ms},
                                {"created_at", "t"}});
  }
  void add_label(const std::string& hash, int64_t start_ms, int64_t end_ms,
                 const std::string& kind) {
    data().insert("labels", {{"file_hash", hash},
                             {"source_file", "/videos/x.mp4"},
                             {"start_ms", start_ms},
                             {"end_ms", end_ms},
                             {"note", std::string()},
                             {"kind", kind},
                             {"created_at", "t"}});
  }

  App app_;
  std::unique_ptr<TestDb> data_;
};

TEST_F(Timeline, KeepsTheBestCandidatesInTimeOrder) {
  int64_t run = data().add_run();
  // One transaction around all the inserts, because SQLite would otherwise commit each one
  // separately.
  data().exec("BEGIN");
  // 430 moments scored by their index; the ten the engine chose score lowest of all.
  for (int i = 0; i < 430; ++i) {
    Row values = {{"heuristic_score", static_cast<double>(i)}};
    if (i < 10) values = {{"auto_selected", 1}, {"heuristic_score", -1.0}};
    if (i == 10) values = {{"llm_score", 1000.0}};  // the engine's second opinion wins
    // Times run against the index: moment 0 starts at 430 s and moment 429 at 1 s. Segments in
    // rising time therefore cannot come from insertion order.
    data().add_moment(run, (430 - i) * 1000, (430 - i) * 1000 + 500, values);
  }
  data().exec("COMMIT");
  Json v = view(kVideoA);
  EXPECT_EQ(v["candidate_count"], 430);
  // The ten chosen and the one with the second opinion take 11 of the 400 places. The other 389 go
  // to the best of the remaining 419 moments, indexes 41 to 429.
  ASSERT_EQ(v["segments"].size(), 400u);
  int selected = 0;
  double last = -1;
  bool has_llm_pick = false;
  for (const auto& s : v["segments"]) {
    selected += s["selected"].get<bool>();
    EXPECT_GT(s["start_s"].get<double>(), last);
    last = s["start_s"].get<double>();
    // Indexes 11 to 39 score lowest among the unchosen and are left out.
    EXPECT_FALSE(s["score"].is_number() && s["score"].get<double>() >= 0 &&
                 s["score"].get<double>() < 40 && s["score"].get<double>() > 10);
    if (s["llm_score"] == 1000.0) has_llm_pick = true;
  }
  EXPECT_EQ(selected, 10);
  EXPECT_TRUE(has_llm_pick);
  EXPECT_EQ(v["run_id"], run);
  EXPECT_EQ(v["settings"], "{}");
  // The duration comes from add_run's defaults, as this test gives none.
  EXPECT_EQ(v["duration_s"], 600.0);
}

TEST_F(Timeline, AReelInReelTime) {
  // Video A fills the reel from 0 to 90 s, so everything in video B is shifted by 90 s: a moment
  // at 10 s appears at 100 s.
  std::string reel = data().add_reel("Trip", {{kVideoA, 90'000}, {kVideoB, 40'000}});
  int64_t run = data().add_run({{"file_hash", reel}, {"duration_s", 130.0}});
  data().add_moment(run, 10'000, 12'000,
                    {{"file_hash", kVideoB},
                     {"cut_start_ms", 10'500},
                     {"cut_end_ms", 11'500},
                     {"transcript", "hi"}});
  data().add_moment(run, 1'000, 2'000, {{"file_hash", kVideoC}});  // no member's
  // Added before the label of video A but expected after it, since 1 s in B is 91 s in the reel
  // and A's label is at 5 s.
  add_label(kVideoB, 1'000, 3'000, "negative");
  add_label(kVideoA, 5'000, 6'000, "positive");
  add_proposal(kVideoA, 1, 20'000, 25'000);
  add_proposal(kVideoB, 2, 1'500, 2'500);    // covered by the label
  add_proposal(kVideoC, 3, 20'000, 25'000);  // another video
  // Stored under the reel's own hash, so its start of 1.5 s is already reel time and is not
  // shifted.
  data().insert("source_ranges", {{"file_hash", reel}, {"start_ms", 1'500}, {"created_at", "t"}});

  Json v = view(reel);
  // The count includes the moment of video C, which has no place in the reel and so gives no
  // segment.
  EXPECT_EQ(v["candidate_count"], 2);
  ASSERT_EQ(v["segments"].size(), 1u);
  EXPECT_EQ(
      to_compact(v["segments"][0]),
      R"({"id":1,"start_s":100.0,"end_s":102.0,"cut_start_s":100.5,"cut_end_s":101.5,)"
      R"("score":null,"llm_score":null,"selected":false,"shortlisted":false,)"
      R"("residual_motion":null,"global_motion":null,"speech_density":null,"transcript":"hi"})");
  EXPECT_EQ(to_compact(v["labels"]),
            R"([{"start_s":5.0,"end_s":6.0,"kind":"positive","note":""},)"
            R"({"start_s":91.0,"end_s":93.0,"kind":"negative","note":""}])");
  // Only the proposal in video A waits for a verdict.
  EXPECT_EQ(v["pending_verdicts"], 1);
  EXPECT_EQ(v["range_start_s"], 1.5);
  EXPECT_TRUE(v["range_end_s"].is_null());

  // Every run of a deleted project is forgotten; the rest still comes.
  Settings settings = load_settings();
  settings.forgotten[reel] = Forgotten{run, 1, "", false};
  // Saved before the next view, because the command learns of the forgotten run from the settings
  // file.
  save_settings(settings);
  v = view(reel);
  EXPECT_TRUE(v["run_id"].is_null() && v["source_file"].is_null() && v["settings"].is_null());
  EXPECT_EQ(v["segments"], Json::array());
  EXPECT_EQ(v["candidate_count"], 0);
  EXPECT_EQ(v["duration_s"], 130.0);  // the reel's own
  // One of the two earlier labels goes with the forgotten entry, while the pending count stays at
  // 1.
  EXPECT_EQ(v["labels"].size(), 1u);
  EXPECT_EQ(v["pending_verdicts"], 1);
}

TEST_F(Timeline, NoDatabaseOldDatabaseAndBrokenDatabase) {
  // Nothing has called data() yet, so this answer is given without a database and must be empty
  // rather than an error.
  EXPECT_EQ(
      to_compact(view(kVideoA)),
      R"({"file_hash":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","source_file":null,"duration_s":0.0,)"
      R"("run_id":null,"run_at":null,"settings":null,"segments":[],"labels":[],)"
      R"("candidate_count":0,"pending_verdicts":0,"range_start_s":null,"range_end_s":null})");
  // Has to be the first data() call of the test, or the old level would be ignored.
  data(1);  // without source ranges or reels
  data().add_run();
  Json v = view(kVideoA);
  EXPECT_TRUE(v["range_start_s"].is_null());
  EXPECT_EQ(v["duration_s"], 600.0);
  // A table missing from an old schema is tolerated, but losing labels must surface as an error
  // carrying SQLite's message, not as an empty list.
  data().exec("DROP TABLE labels");
  Answer broken = call(kVideoA);
  EXPECT_FALSE(broken.ok);
  EXPECT_NE(broken.error.find("no such table: labels"), std::string::npos);
}

}  // namespace
}  // namespace tovu::testing
