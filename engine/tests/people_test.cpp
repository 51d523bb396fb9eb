// People: detect writes the people database the app reads, match ranks where a pick appears
// again, hold records a followed subject, and a highlight weighs chosen people in.
#include "people.hpp"

#include <atomic>
#include <future>
#include <string_view>

#include "cli.hpp"
#include "commands.hpp"
#include "db.hpp"
#include "engine_test.hpp"
#include "lib/child_process.hpp"
#include "lib/digest.hpp"
#include "support/processes.hpp"

namespace tovu::standin::testing {
namespace {

// Two people (the second is the first seen again), a dog, a cat and the camera carrier.
const char* kScenario = R"([
  {"class": "person", "start_ms": 0, "end_ms": 9000, "box_from": [0.1, 0.2, 0.3, 0.8], "box_to": [0.2, 0.2, 0.4, 0.8]},
  {"class": "person", "start_ms": 12000, "end_ms": 19500, "box_from": [0.5, 0.3, 0.7, 0.9], "same_as": 0},
  {"class": "dog", "start_ms": 4000, "end_ms": 8000, "box_from": [0.6, 0.7, 0.8, 0.9]},
  {"class": "cat", "start_ms": 0, "end_ms": 5000, "box_from": [0.8, 0.1, 0.9, 0.2]},
  {"class": "person", "self": true, "start_ms": 0, "end_ms": 20000, "box_from": [0.3, 0.8, 0.7, 1.0]}
])";

// Fixture for the people tests: every test starts from the same scripted scene and video. The
// video's hash names its people database, so the helpers below work once detect has written that
// file.
class People : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    env_.set("TOVU_STANDIN_PEOPLE", kScenario);
    talk_ = fixture("talk.mp4");
    hash_ = hash_video_file(talk_);
  }
  // Opened read-only, a mode in which SQLite makes no missing file: a test that reads before
  // detect has run can't pass on an empty database.
  sql::Database people() const {
    return sql::Database((work() / "cache" / "people" / (hash_ + ".sqlite")).string(),
                         SQLITE_OPEN_READONLY);
  }
  // Gives the first column of the first row and drops the rest, so a query that could match
  // several rows needs its own ORDER BY or aggregate. No row gives an empty string.
  std::string people_query(const std::string& sql) const {
    auto database = people();
    auto st = database.prepare(sql);
    return st.step() ? st.text(0) : std::string();
  }
  // Stores a pick as the app would: the earliest box of the tracklet becomes a current row in
  // targets. Needs a detect run first, and an existing tovu.db, as the open flags don't create
  // one.
  void pick(const std::string& tracklet) {
    std::string row = people_query(
        "SELECT id || '|' || t_ms || '|' || x0 || ',' || y0 || ',' || x1 || ',' || y1 "
        "FROM boxes WHERE tracklet = " +
        tracklet + " ORDER BY t_ms LIMIT 1");
    // The row reads id|t_ms|box, for tracklet 1 something like "7|0|0.1,0.2,0.3,0.8". The box
    // keeps its commas, so brackets alone turn it into a JSON array. For a tracklet with no boxes
    // the row is empty and std::stoll throws.
    auto bar1 = row.find('|'), bar2 = row.find('|', bar1 + 1);
    sql::Database database((work() / "tovu.db").string(), SQLITE_OPEN_READWRITE);
    // A video on its own is its own member, so ?1 fills both hash columns.
    auto st = database.prepare(
        "INSERT INTO targets (file_hash, member_hash, t_ms, box, class, box_id, current, "
        "created_at) "
        "VALUES (?1, ?1, ?2, ?3, 'person', ?4, 1, 't')");
    st.bind(1, hash_);
    st.bind(2, static_cast<int64_t>(std::stoll(row.substr(bar1 + 1, bar2 - bar1 - 1))));
    st.bind(3, "[" + row.substr(bar2 + 1) + "]");
    st.bind(4, static_cast<int64_t>(std::stoll(row.substr(0, bar1))));
    st.run();
  }
  fs::path talk_;
  std::string hash_;
};

TEST_F(People, DetectWritesTheDatabaseTheAppReads) {
  EngineRun run = run_engine({"detect", talk_.string(), "--from", "0"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.progress.front()["file_hash"], hash_);
  EXPECT_EQ(people_query("SELECT value FROM meta WHERE key = 'version'"), "2");
  EXPECT_EQ(people_query("SELECT value FROM meta WHERE key = 'state'"), "done");
  // The 20 s video is looked at every half second, from 0 to 19500 ms: 40 frames.
  EXPECT_EQ(people_query("SELECT value FROM meta WHERE key = 'frames'"), "40");
  EXPECT_EQ(people_query("SELECT value || 'x' FROM meta WHERE key = 'width'") +
                people_query("SELECT value FROM meta WHERE key = 'height'"),
            "320x240");
  EXPECT_EQ(people_query("SELECT COUNT(*) FROM frames"), "40");
  EXPECT_EQ(people_query("SELECT COUNT(*) FROM boxes WHERE tracklet IS NULL"), "0");
  // One tracklet for each entry of the scenario, numbered from 1 in its order. The person seen
  // again stays a separate tracklet; linking the two is left to match.
  EXPECT_EQ(people_query("SELECT COUNT(*) FROM tracklets"), "5");
  EXPECT_EQ(people_query("SELECT start_ms || '-' || end_ms FROM tracklets WHERE id = 1"), "0-9000");
  // The gallery: one tile per tracklet; the cat is there for the app to leave out, the camera
  // carrier for the app to refuse. Heights in pixels; key = seconds x height share.
  EXPECT_EQ(people_query(
                "SELECT group_concat(class, ',') FROM (SELECT class FROM gallery ORDER BY class)"),
            "cat,dog,person,person,person");
  // Tracklet 1 is in the 19 frames from 0 to 9000 ms, both ends counted, at half a second each:
  // 9.5 s. Its box is 0.8 - 0.2 = 0.6 of 240 pixels high: 144. Its key is then 9.5 x 0.6 = 5.7.
  EXPECT_EQ(people_query("SELECT seconds || '|' || height FROM gallery WHERE tracklet = 1"),
            "9.5|144.0");
  EXPECT_EQ(
      people_query("SELECT COUNT(*) FROM gallery WHERE abs(key - seconds * height / 240) > 1e-3"),
      "0");
  // length of a NULL is NULL and fails the comparison, so a missing thumbnail lowers this count
  // too.
  EXPECT_EQ(people_query("SELECT COUNT(*) FROM gallery WHERE length(thumb) > 100"), "5");
  // FFD8 is the marker that opens a JPEG.
  EXPECT_EQ(people_query("SELECT hex(substr(thumb, 1, 2)) FROM tracklets WHERE id = 1"), "FFD8");

  // A later scan from 10 s keeps the earlier frames.
  auto boxes_before = people_query("SELECT COUNT(*) FROM boxes WHERE t_ms < 10000");
  ASSERT_EQ(run_engine({"detect", talk_.string(), "--from", "10"}).status, 0);
  EXPECT_EQ(people_query("SELECT COUNT(*) FROM boxes WHERE t_ms < 10000"), boxes_before);
  // The 20 frames from 10 s on were scanned twice; still 40 and not 60 shows that they were
  // replaced, not added again.
  EXPECT_EQ(people_query("SELECT COUNT(*) FROM frames"), "40");
}

// ffmpeg can leave a crop cut short and still exit 0 (a full work folder at the file's close): a
// picture that is not whole is no thumbnail, and the scan goes on without it.
TEST_F(People, ACropTheToolLeftCutShortIsNoThumbnail) {
  const std::string real = tovu::find_in_path("ffmpeg")->string();
  const fs::path tools = root() / "tools";
  fs::create_directories(tools);
  // Runs the real ffmpeg and passes its failure on, then looks through the arguments for a crop
  // file and cuts it to 200 bytes. What is left still opens as a JPEG and is over 100 bytes, so
  // neither a look at its first bytes nor that size check would tell it from a whole picture.
  tovu::testing::write_program(tools / "ffmpeg", "'" + real + "' \"$@\" || exit $?\n" +
                                                    "for out; do case \"$out\" in\n" +
                                                    "  */crop*.jpg) truncate -s 200 \"$out\" ;;\n" +
                                                    "esac; done\nexit 0\n");
  env_.set("TOVU_FFMPEG_DIR", tools.string());
  EngineRun run = run_engine({"detect", talk_.string(), "--from", "0"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The tiles stay in the gallery without a picture: a bad crop costs the thumbnail, not the
  // person.
  EXPECT_EQ(people_query("SELECT COUNT(*) FROM gallery"), "5");
  EXPECT_EQ(people_query("SELECT COUNT(*) FROM gallery WHERE thumb IS NOT NULL"), "0");
  EXPECT_EQ(people_query("SELECT COUNT(*) FROM tracklets WHERE thumb IS NOT NULL"), "0");
}

TEST_F(People, MatchRanksTheSameOneFirstInRounds) {
  ASSERT_EQ(run_engine({"detect", talk_.string(), "--from", "0"}).status, 0);
  pick("1");
  EngineRun first = run_engine({"match", "1", "--count", "1"});
  ASSERT_EQ(first.status, 0) << first.err;
  // Tracklet 2 is the one the scenario marks as the same as the first. In SQL a NULL joined with
  // || makes the whole text NULL, so the bar at the end also shows that verdict is empty text, not
  // NULL.
  EXPECT_EQ(query("SELECT tracklet || '|' || round || '|' || rank || '|' || score || '|' || "
                  "verdict FROM target_matches"),
            "2|1|1|0.9|");
  Json line = first.last("match");
  EXPECT_EQ(line["target_id"], 1);
  EXPECT_EQ(line["added"], 1);
  EXPECT_FALSE(line.contains("message"));
  EXPECT_EQ(query("SELECT json_array_length(box) FROM target_matches"), "4");
  // The next round has only the carrier left out, so nobody else: "That's everyone."
  EngineRun second = run_engine({"match", "1", "--count", "3"});
  EXPECT_EQ(second.last("match")["added"], 0);
  EXPECT_EQ(second.last("match")["message"], "That's everyone.");
  // An id that isn't there exits with 4, apart from the 1 of a match that lacks its scan.
  EXPECT_EQ(run_engine({"match", "9", "--count", "3"}).status, 4);
}

TEST_F(People, MatchWithoutAScanFails) {
  // Run for the tovu.db it leaves behind, since the open below doesn't create the file. The target
  // added there has a hash with no people database.
  ASSERT_EQ(run_engine({"share"}).status, 0);
  sql::Database database((work() / "tovu.db").string(), SQLITE_OPEN_READWRITE);
  database.exec(
      "INSERT INTO targets (file_hash, member_hash, t_ms, box, class, box_id, current, "
      "created_at) VALUES ('ab', 'ab', 0, '[0,0,1,1]', 'person', 1, 1, 't')");
  EngineRun run = run_engine({"match", "1", "--count", "3"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.progress.back()["stage"], "error");
}

TEST_F(People, HoldRecordsATrackAndSupersedesEarlierHolds) {
  ASSERT_EQ(run_engine({"process", talk_.string(), "--project-folder", "--no-draft", "--duration",
                        "6s", "--prefer", "auto", "--stills", "0"})
                .status,
            0);
  std::string moment = query("SELECT id FROM segments WHERE auto_selected = 1 AND start_ms = 6000");
  struct Case {
    std::vector<std::string> seeds;
    const char* knob;
    const char* quality;
  };
  const Case cases[] = {{{"6.5,0.1,0.2,0.4,0.9"}, nullptr, "held"},  // a moment of 1.5 s
                        {{"6.5,0.1,0.2,0.4,0.9", "7.5,0.3,0.2,0.6,0.9"}, nullptr, "held"},
                        {{"6.5,0.1,0.2,0.4,0.9"}, "lost", "lost"}};
  for (const auto& c : cases) {
    // Unset where a case names no quality, so that it can't inherit one from a case before it.
    c.knob ? env_.set("TOVU_STANDIN_HOLD_QUALITY", c.knob)
           : env_.unset("TOVU_STANDIN_HOLD_QUALITY");
    std::vector<std::string> args = {"hold", moment};
    for (const auto& seed : c.seeds) args.insert(args.end(), {"--seed", seed});
    EngineRun run = run_engine(args);
    ASSERT_EQ(run.status, 0) << run.err;
    std::string id = std::to_string(run.last("done")["hold_id"].get<int>());
    // A lost track is still recorded as ready and current; the loss shows in quality alone.
    EXPECT_EQ(
        query("SELECT status || '|' || quality || '|' || current FROM holds WHERE id = " + id),
        std::string("ready|") + c.quality + "|1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM holds WHERE current = 1"), 1);
  }
  // Hold 2 is the case with two seeds. Its track starts at 6250 ms, before the first seed at 6.5
  // s, and its first box is that seed's box carried back.
  EXPECT_EQ(query("SELECT t0_ms FROM holds WHERE id = 2"), "6250");
  EXPECT_EQ(query("SELECT json_extract(track, '$.fps') FROM holds WHERE id = 2"), "10");
  EXPECT_EQ(query("SELECT json_extract(track, '$.boxes[0]') FROM holds WHERE id = 2"),
            "[6250,0.1,0.2,0.4,0.9]");
  EXPECT_EQ(query("SELECT json_extract(framing, '$.aspect') FROM holds WHERE id = 2"), "9:16");
  EXPECT_EQ(query("SELECT json_extract(seeds, '$[1].t_s') FROM holds WHERE id = 2"), "7.5");
  EXPECT_EQ(run_engine({"hold", "999", "--seed", "1,0,0,1,1"}).status, 4);
}

// Holds the first statement of this process that records a hold attempt, on whichever
// connection, until the test lets it go.
std::atomic<bool> g_recording_held{false};
// Points at a promise on the test's stack, so it must be set before the job starts and the job
// must end before the test returns.
std::promise<void>* g_recording_reached = nullptr;
std::shared_future<void> g_recording_go;

// SQLite calls this on the thread that runs the statement, as the statement starts, so waiting
// here stops the job just before its INSERT takes effect. The exchange lets one call through: a
// second set_value on the promise would throw. The wait has a limit so that a failed test still
// ends.
int hold_the_recording(unsigned, void*, void* statement, void*) {
  const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
  if (sql && std::string_view(sql).starts_with("INSERT INTO holds") &&
      !g_recording_held.exchange(true)) {
    g_recording_reached->set_value();
    g_recording_go.wait_for(std::chrono::seconds(10));
  }
  return 0;
}

// SQLite runs this for each connection opened while it is registered, which is how the trace gets
// onto connections that run_hold opens for itself.
int trace_the_connection(sqlite3* db, char**, const sqlite3_api_routines*) {
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, hold_the_recording, nullptr);
  return SQLITE_OK;
}

// Another writer that comes between the hold job's look at its moment and its record of the
// attempt: the two take turns, and the job never fails on it.
TEST_F(EngineTest, AHoldTakesTurnsWithAWriterThatComesBeforeItsRecord) {
  {
    sql::Database made = open_engine_db();
    made.exec(
        "INSERT INTO runs (id, file_hash, source_file, created_at, duration_s, settings) VALUES "
        "(1, 'aa', '/a.mp4', 'x', 60, '{}');"
        "INSERT INTO segments (id, run_id, source_file, file_hash, start_ms, end_ms) VALUES "
        "(1, 1, '/a.mp4', 'aa', 0, 2000)");
  }
  // The job runs inside this process, not through run_engine, because the trace and the globals
  // above don't reach a child process.
  const CommandSpec* hold = nullptr;
  for (const auto& sub : subcommands()) {
    if (sub.spec.name == "hold") hold = &sub.spec;
  }
  ASSERT_TRUE(hold);
  std::promise<void> reached, go;
  g_recording_reached = &reached;
  g_recording_go = go.get_future().share();
  g_recording_held = false;
  // Declared after the promises and before the job, as locals are destroyed in reverse: the job's
  // future waits for its thread, then the hook is taken off, then the promises go. This holds when
  // an ASSERT returns early too.
  struct Traced {
    void (*trace)() = reinterpret_cast<void (*)()>(&trace_the_connection);
    Traced() { sqlite3_auto_extension(trace); }
    ~Traced() { sqlite3_cancel_auto_extension(trace); }
  } traced;
  std::future<int> job = std::async(std::launch::async, [&] {
    return run_hold(parse_args(*hold, {"1", "--seed", "0.5,0.1,0.2,0.4,0.9"}));
  });
  ASSERT_EQ(reached.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  sql::Database other((work() / "tovu.db").string(), SQLITE_OPEN_READWRITE, 0);
  bool came_in = true;
  try {
    // BEGIN IMMEDIATE asks for the write lock now, not at a first write, so its result tells which
    // of the two writers is ahead.
    other.exec("BEGIN IMMEDIATE");
  } catch (const sql::Error&) {
    came_in = false;  // the job already holds the write lock: this writer waits for it
  }
  // Let go after the other writer's attempt, so that if it came in, the job's INSERT meets a lock
  // already held. The pause before COMMIT keeps it held long enough for the two to overlap.
  go.set_value();
  if (came_in) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    other.exec("COMMIT");
  }
  ASSERT_EQ(job.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(job.get(), 0);
  EXPECT_EQ(query("SELECT status || '|' || current FROM holds"), "ready|1");
}

TEST_F(People, HighlightFeaturingAPickRecordsPresence) {
  ASSERT_EQ(run_engine({"detect", talk_.string(), "--from", "0"}).status, 0);
  pick("1");
  EngineRun run =
      run_engine({"process", talk_.string(), "--project-folder", "--no-draft", "--duration", "6s",
                  "--prefer", "auto", "--stills", "0", "--targets", "1", "--featuring", "only"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(query("SELECT json_extract(settings, '$.targets.mode') FROM runs"), "only");
  EXPECT_EQ(query("SELECT json_extract(settings, '$.targets.picked[0].class') FROM runs"),
            "person");
  // The 9.5 s of the picked tracklet alone: match hasn't run, so the 8 s of the same person's
  // second appearance aren't counted.
  EXPECT_EQ(query("SELECT json_extract(settings, '$.targets.on_screen_s') FROM runs"), "9.5");
  // With "only", every chosen moment has the pick in at least half of it.
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM segments WHERE auto_selected = 1 AND target_presence < 0.5"), 0);
  // Without this, a run that chose nothing would pass the check above.
  EXPECT_GT(count("SELECT COUNT(*) FROM segments WHERE auto_selected = 1"), 0);
  // A NULL target_facing passes, as neither comparison is true for it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM segments WHERE target_facing < 0.3 OR target_facing > 1"),
            0);
}

}  // namespace
}  // namespace tovu::standin::testing
