// The people journey through `tovu-desktop call` with the stand-in engine: look for people,
// pick one, find and confirm their other appearance, hold them through a moment and read
// the track back.
#include <gtest/gtest.h>

#include <signal.h>

#include <thread>

#include "app/startup.hpp"
#include "lib/child_process.hpp"
#include "lib/digest.hpp"
#include "lib/json.hpp"
#include "lib/sqlite.hpp"
#include "support/processes.hpp"
#include "support/temp_env.hpp"

namespace tovu {
namespace {

namespace fs = std::filesystem;

// Each command runs in a process of its own, so whatever one step leaves for the next has to be on
// disk under the test's folder. The env_ settings made in SetUp or during a test shape every later
// call.
class PeopleJourney : public testing::TempEnvTest {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    env_.set("UV_PROJECT_ENVIRONMENT", TOVU_STANDIN_DIR);
    env_.set("PATH", "/usr/local/bin:/usr/bin:/bin");
    env_.set("TOVU_STANDIN_NOW", "2024-05-01T10:00:00+00:00");
    // Two appearances with a gap between 1.5 s and 2 s, the second marked as the same as entry 0.
    // The first test leans on these numbers: two tiles in the gallery, one match at 2 s or later,
    // and one box in any frame of the first appearance.
    env_.set("TOVU_STANDIN_PEOPLE",
             R"([{"class":"person","start_ms":0,"end_ms":1500,"box_from":[0.1,0.2,0.4,0.9]},)"
             R"({"class":"person","start_ms":2000,"end_ms":4000,"box_from":[0.5,0.2,0.8,0.9],)"
             R"("same_as":0}])");
    video_ = root() / "walk.mp4";
    ChildSpec ffmpeg;
    // A generated pattern of 4 s, as long as the end of the second appearance and the duration_s
    // that add_moment records.
    ffmpeg.argv = {
        "ffmpeg",   "-nostdin", "-v",           "error",
        "-f",       "lavfi",    "-i",           "testsrc2=size=160x120:rate=10:duration=4",
        "-pix_fmt", "yuv420p",  video_.string()};
    ffmpeg.search_path = true;
    auto made = run_to_end(ffmpeg);
    // A fatal failure in SetUp keeps the test body from running, so a failed ffmpeg shows its own
    // error text here instead of a confusing one from a later command.
    ASSERT_EQ(made.status.code, 0) << made.err;
    hash_ = hash_video_file(video_);
  }
  // The command's answer: the last line it printed.
  Json call(const std::string& name, const Json& args) {
    // An exit status of 0 means the command answered, not that its job succeeded: the hold made to
    // fail below still passes this check and reports ok as false in its JSON. EXPECT is used
    // because ASSERT cannot return from a function that yields a value.
    auto r = testing::run_process({TOVU_DESKTOP_EXE, "call", name, args.dump()});
    EXPECT_EQ(r.status, 0) << name << " " << args << ": " << r.err;
    std::string out = r.out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    // Trailing newlines must be gone first, or the last line would be empty. For "a\nb" the
    // newline is at 1 and the text from 2 on, "b", is parsed; a single line has no newline and is
    // taken from 0.
    return Json::parse(out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1));
  }
  // Run 1 on the video with moment 1 from 0.5 to 3.5 s.
  void add_moment() {
    // No tables are created here, so runs and segments must already exist in tovu.db. Both tests
    // call detect_people before this.
    sql::Database db((work() / "tovu.db").string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    auto st = db.prepare(
        "INSERT INTO runs (id, file_hash, source_file, created_at, duration_s, settings) VALUES "
        "(1, ?1, ?2, 'x', 4, '{}')");
    st.bind(1, hash_).bind(2, video_.string());
    st.run();
    // The moment reaches across the gap between the two appearances, so a hold on it can be seeded
    // in both. Its start of 500 ms is the t0S of 0.5 checked later.
    auto seg = db.prepare(
        "INSERT INTO segments (id, run_id, source_file, file_hash, start_ms, end_ms) VALUES "
        "(1, 1, ?1, ?2, 500, 3500)");
    seg.bind(1, video_.string()).bind(2, hash_);
    seg.run();
  }
  fs::path video_;
  std::string hash_;
};

// The steps build on each other: the gallery supplies the time and box for add_target, that answer
// names the target for find_matches, and the match found there receives the verdict that targets
// then counts.
TEST_F(PeopleJourney, FromDetectionToAHeldSubject) {
  EXPECT_EQ(call("detect_people", {{"paths", {video_.string()}}, {"fromS", 0}})["ok"], true);
  {
    // The engine leaves its people file in WAL mode, so reads during a scan never wait.
    sql::Database people((work() / "cache" / "people" / (hash_ + ".sqlite")).string(),
                         SQLITE_OPEN_READONLY);
    auto mode = people.prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.text(0), "wal");
  }
  EXPECT_EQ(to_compact(call("people_scan", {{"fileHash", hash_}})),
            R"({"state":"done","scanned":1.0})");

  Json tiles = call("people_gallery", {{"fileHash", hash_}, {"limit", 24}});
  ASSERT_EQ(tiles.size(), 2u) << tiles;
  // Tile order is not assumed. The first appearance ends at 1.5 s and the second starts at 2 s, so
  // 1.6 tells them apart.
  Json first = tiles[0]["t_s"].get<double>() < 1.6 ? tiles[0] : tiles[1];
  EXPECT_TRUE(first["thumb"].get<std::string>().starts_with("data:image/jpeg;base64,"));
  Json frame = call("people_at", {{"fileHash", hash_}, {"tS", first["t_s"]}});
  EXPECT_EQ(frame["boxes"].size(), 1u) << frame;
  Json target =
      call("add_target", {{"fileHash", hash_}, {"tS", first["t_s"]}, {"boxId", first["box_id"]}});
  ASSERT_TRUE(target.is_number_integer());
  Json picked = call("people_gallery", {{"fileHash", hash_}, {"limit", 24}});
  for (const auto& tile : picked) {
    // The tile of the picked tracklet carries the target's id, and the other one carries null,
    // which is what an empty Json() compares equal to.
    EXPECT_EQ(tile["picked"], tile["tracklet"] == first["tracklet"] ? target : Json()) << tile;
  }

  EXPECT_EQ(call("find_matches", {{"targetId", target}, {"count", 5}})["ok"], true);
  Json matches = call("target_matches", {{"targetId", target}});
  ASSERT_EQ(matches.size(), 1u) << matches;
  EXPECT_GE(matches[0]["t_s"].get<double>(), 2.0);
  EXPECT_EQ(call("set_match_verdict", {{"matchId", matches[0]["id"]}, {"verdict", "yes"}}),
            nullptr);

  Json view = call("targets", {{"fileHash", hash_}});
  ASSERT_EQ(view.size(), 1u);
  EXPECT_EQ(view[0]["ready"], true);
  EXPECT_EQ(view[0]["shown"], 1);
  EXPECT_EQ(view[0]["matched"], 1);
  // The pick's frames (0 to 1.5 s) joined with the confirmed match's (2 to 3.5 s).
  EXPECT_EQ(to_compact(view[0]["spans"]), "[[0.0,4.0]]");

  add_moment();
  // One seed inside each appearance, on the video's clock rather than counted from the moment's
  // start: the seed at 3 comes back as 3.0 although the moment begins at 0.5.
  Json seeds = Json::array({Json{{"tS", 1}, {"box", {0.1, 0.2, 0.4, 0.9}}},
                            Json{{"tS", 3}, {"box", {0.5, 0.2, 0.8, 0.9}}}});
  EXPECT_EQ(to_compact(call("hold_clip", {{"segmentId", 1}, {"seeds", seeds}})),
            R"({"ok":true,"code":0,"detail":null})");
  Json held = call("hold_track", {{"segmentId", 1}});
  EXPECT_EQ(held["status"], "ready");
  EXPECT_EQ(held["quality"], "held");
  EXPECT_EQ(held["t0S"], 0.5);
  EXPECT_EQ(to_compact(held["seeds"][1]), R"({"tS":3.0,"box":[0.5,0.2,0.8,0.9]})");
  EXPECT_FALSE(held["track"]["boxes"].empty());

  // A job that stops partway leaves its attempt interrupted; the finished hold stays.
  env_.set("TOVU_STANDIN_FAIL", "hold@hold");
  EXPECT_EQ(call("hold_clip", {{"segmentId", 1}, {"seeds", seeds}})["ok"], false);
  EXPECT_EQ(call("hold_track", {{"segmentId", 1}})["holdId"], held["holdId"]);
  {
    sql::Database db((work() / "tovu.db").string(), SQLITE_OPEN_READONLY);
    // The failed attempt has to be read from the table, because hold_track answers with the hold
    // in force, which is still the earlier one. The newest id is the attempt just made, and its
    // current is 0.
    auto st = db.prepare("SELECT status, detail, current FROM holds ORDER BY id DESC LIMIT 1");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0) + "/" + st.text(1) + "/" + st.text(2), "failed/interrupted/0");
  }
  EXPECT_EQ(call("unhold", {{"segmentId", 1}}), nullptr);
  EXPECT_EQ(call("hold_track", {{"segmentId", 1}}), nullptr);
}

// The engine dies with the app that started it, so an attempt still 'tracking' at the next
// start-up is really abandoned, and start-up settles it.
TEST_F(PeopleJourney, AHoldWhoseAppDiedIsSettledAtTheNextStart) {
  EXPECT_EQ(call("detect_people", {{"paths", {video_.string()}}, {"fromS", 0}})["ok"], true);
  add_moment();
  env_.set("TOVU_STANDIN_HANG", "hold@hold");
  ChildSpec spec;
  // The seed is written as a [time, box] pair here, where the other test passes objects with tS
  // and box.
  spec.argv = {TOVU_DESKTOP_EXE, "call", "hold_clip",
               R"({"segmentId":1,"seeds":[[1,[0.1,0.2,0.4,0.9]]]})"};
  spec.stderr_mode = OutputMode::Null;
  ChildProcess app = ChildProcess::start(spec);
  UniqueFd out = app.take_stdout();
  LineReader lines(out.get());
  bool holding = false;
  // The kill must land while the attempt is under way, so the test reads on until the engine
  // reports that it hangs. If the output ends first, holding stays false and the assertion stops
  // the test before the kill.
  while (auto line = lines.next()) {
    if (line->find("hanging at hold") != std::string::npos) {
      holding = true;
      break;
    }
  }
  ASSERT_TRUE(holding);
  ::kill(app.pid(), SIGKILL);  // no chance to stop its job
  app.wait();
  bool left = true;
  // Up to 500 tries with 10 ms pauses, about 5 s, for the processes that name this test's folder
  // to disappear. Settling is meant for an abandoned attempt, so none of them may still be working
  // on it.
  for (int i = 0; i < 500 && left; ++i) {
    left = testing::process_naming(root());
    if (left) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(left);

  // Recovery runs inside the test process while the answer is read by a new one, so the settled
  // state must have reached tovu.db. With no earlier usable hold to fall back on, the failed
  // attempt itself stays in force.
  App next;
  recover_unfinished_holds(next);
  Json held = call("hold_track", {{"segmentId", 1}});
  EXPECT_EQ(held["status"], "failed");
  EXPECT_EQ(held["detail"], "interrupted");
}

}  // namespace
}  // namespace tovu
