// prepare: the media folder the app's previews read, and guess-kind's reading of a file.
#include <chrono>
#include <cstdint>
#include <future>

#include <sys/stat.h>

#include "engine_test.hpp"
#include "lib/child_process.hpp"
#include "lib/digest.hpp"
#include "media.hpp"
#include "output.hpp"
#include "support/temp_env.hpp"

namespace tovu::standin::testing {
namespace {

class Media : public EngineTest {};

// The top-level box names of an MP4 file, in order.
std::vector<std::string> top_boxes(const fs::path& file) {
  std::string bytes = tovu::testing::read_file(file);
  std::vector<std::string> names;
  size_t at = 0;
  while (at + 8 <= bytes.size()) {
    auto byte = [&](size_t i) {
      return static_cast<uint64_t>(static_cast<unsigned char>(bytes[at + i]));
    };
    uint64_t size = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
    names.push_back(bytes.substr(at + 4, 4));
    if (size < 8) break;
    at += size;
  }
  return names;
}

TEST_F(Media, PrepareWritesStripProxyPeaksAndManifestLast) {
  fs::path talk = fixture("talk.mp4");
  std::string hash = hash_video_file(talk);
  EngineRun run = run_engine({"prepare", talk.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const auto& line : run.progress) {
    if (line["stage"] != "done") {
      EXPECT_EQ(line["file_hash"], hash) << line.dump();
    }
  }
  fs::path dir = work() / "media" / hash;
  Json manifest = Json::parse(tovu::testing::read_file(dir / "manifest.json"));
  EXPECT_EQ(manifest["version"], 2);
  EXPECT_EQ(manifest["duration_s"], 20.0);
  EXPECT_EQ(manifest["proxy"], "proxy.mp4");
  EXPECT_EQ(manifest["peaks"], "peaks.json");
  EXPECT_EQ(manifest["peaks_hz"], 10.0);
  EXPECT_TRUE(manifest["rotation"].is_number_integer());
  Json strip = manifest["strip"];
  EXPECT_EQ(strip, Json::parse(tovu::testing::read_file(dir / "early.json")));
  EXPECT_EQ(strip["count"], 10);  // one tile every 2 s
  EXPECT_EQ(strip["columns"], 10);
  EXPECT_EQ(strip["rows"], 1);
  EXPECT_EQ(strip["tile_width"], 160);
  EXPECT_EQ(strip["tile_height"], 120);
  EXPECT_TRUE(fs::exists(dir / "strip.jpg"));
  EXPECT_FALSE(fs::exists(dir / "proxy.part.mp4"));
  auto boxes = top_boxes(dir / "proxy.mp4");
  auto moov = std::find(boxes.begin(), boxes.end(), "moov");
  auto moof = std::find(boxes.begin(), boxes.end(), "moof");
  ASSERT_NE(moov, boxes.end());
  ASSERT_NE(moof, boxes.end());
  EXPECT_LT(moov, moof);  // the growing player needs moov first
  Json peaks = Json::parse(tovu::testing::read_file(dir / "peaks.json"));
  EXPECT_NEAR(static_cast<double>(peaks.size()), 200, 2);
  double loudest = 0;
  for (const auto& p : peaks) loudest = std::max(loudest, p.get<double>());
  EXPECT_EQ(loudest, 1.0);
  EXPECT_GT(peaks[70].get<double>(), 10 * peaks[30].get<double>());  // loud from 6 s to 8 s

  // Done once; --force starts over.
  auto written = fs::last_write_time(dir / "proxy.mp4");
  EngineRun again = run_engine({"prepare", talk.string()});
  auto stages = again.stages();
  EXPECT_EQ(std::count(stages.begin(), stages.end(), "proxy"), 0);
  EXPECT_EQ(fs::last_write_time(dir / "proxy.mp4"), written);
  ASSERT_EQ(run_engine({"prepare", talk.string(), "--force", "--no-hwaccel"}).status, 0);
  EXPECT_NE(fs::last_write_time(dir / "proxy.mp4"), written);
}

// Two previews of one video asked for at once: the second waits for the first and takes its
// proxy as done, instead of writing into the same growing file and failing at its end.
TEST_F(Media, TwoPreparesOfOneVideoAtOnceBothEndWithOneProxy) {
  fs::path clip = fixture("short.mp4");
  const fs::path dir = work() / "media" / hash_video_file(clip);
  env_.set("TOVU_STANDIN_PROXY_REALTIME", "1");  // each proxy takes the video's length
  auto prepare = [&] { return run_engine({"prepare", clip.string()}); };
  std::future<EngineRun> first = std::async(std::launch::async, prepare);
  std::future<EngineRun> second = std::async(std::launch::async, prepare);
  ASSERT_EQ(first.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  ASSERT_EQ(second.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EngineRun a = first.get(), b = second.get();
  EXPECT_EQ(a.status, 0) << a.err << a.out;
  EXPECT_EQ(b.status, 0) << b.err << b.out;
  auto proxies = [](const EngineRun& run) {
    auto stages = run.stages();
    return std::count(stages.begin(), stages.end(), "proxy") > 0 ? 1 : 0;
  };
  EXPECT_EQ(proxies(a) + proxies(b), 1);
  EXPECT_FALSE(fs::exists(dir / "proxy.part.mp4"));
  auto boxes = top_boxes(dir / "proxy.mp4");
  EXPECT_NE(std::find(boxes.begin(), boxes.end(), "moov"), boxes.end());
}

// A preview asked for again from nothing (--force) while another job still makes it waits for
// that job's lock before it clears anything: the lock file the first job holds stays the one
// every job locks.
TEST_F(Media, AForcedPrepareWaitsForTheJobMakingThePreview) {
  fs::path clip = fixture("short.mp4");
  const fs::path dir = work() / "media" / hash_video_file(clip);
  // Starts `prepare` in a group of its own and reads its lines until one has `stage`.
  auto start_until = [](std::vector<std::string> argv, const std::string& stage, UniqueFd& out) {
    ChildSpec spec;
    spec.argv = std::move(argv);
    spec.own_process_group = true;
    spec.stderr_mode = OutputMode::Null;
    ChildProcess child = ChildProcess::start(spec);
    out = child.take_stdout();
    LineReader reader(out.get());
    while (auto line = reader.next()) {
      Json value = Json::parse(*line, nullptr, false);
      if (!value.is_discarded() && value.is_object() && value.value("stage", "") == stage) break;
    }
    return child;
  };
  env_.set("TOVU_STANDIN_HANG", "prepare@strip");  // holds the lock until killed
  UniqueFd first_out, forced_out;
  ChildProcess first =
      start_until({TOVU_STANDIN_EXE, "prepare", clip.string()}, "strip", first_out);
  env_.unset("TOVU_STANDIN_HANG");
  struct stat held {};
  ASSERT_EQ(::stat((dir / "prepare.lock").c_str(), &held), 0);
  ChildProcess forced =
      start_until({TOVU_STANDIN_EXE, "prepare", clip.string(), "--force"}, "probe", forced_out);
  struct stat now {};
  ASSERT_EQ(::stat((dir / "prepare.lock").c_str(), &now), 0) << "the lock file was removed";
  EXPECT_EQ(now.st_ino, held.st_ino);
  first.kill_group();
  auto status = forced.wait_for(std::chrono::seconds(120));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(fs::exists(dir / "proxy.mp4"));
}

TEST_F(Media, SilentAndTurnedVideosHaveTheirOwnManifests) {
  fs::path mute = fixture("mute.mp4"), turned = fixture("rotated.mp4");
  ASSERT_EQ(run_engine({"prepare", mute.string(), turned.string()}).status, 0);
  Json silent = Json::parse(
      tovu::testing::read_file(work() / "media" / hash_video_file(mute) / "manifest.json"));
  EXPECT_EQ(silent["peaks"], nullptr);
  EXPECT_EQ(silent["peaks_hz"], 0.0);
  Json rotated = Json::parse(
      tovu::testing::read_file(work() / "media" / hash_video_file(turned) / "manifest.json"));
  EXPECT_EQ(std::abs(rotated["rotation"].get<int>()), 90);
  EXPECT_EQ(rotated["strip"]["tile_height"], 214);  // tiles in the picture's shape as shown
  // Two paths make a reel, listed before its first run.
  EXPECT_EQ(query("SELECT file_hash FROM reels"),
            reel_identity({hash_video_file(mute), hash_video_file(turned)}));
}

// A song with its cover holds no moving picture, though ffprobe lists the cover as video.
TEST_F(Media, ASongWithItsCoverIsNoVideo) {
  fs::path song = root() / "song.mp3";
  auto made = tovu::testing::run_process(
      {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=d=2", "-f", "lavfi",
       "-i", "color=red:s=64x64:d=1", "-map", "0", "-map", "1", "-frames:v", "1", "-c:v",
       "mjpeg", "-disposition:v", "attached_pic", song.string()});
  ASSERT_EQ(made.status, 0) << made.err;
  EngineRun run = run_engine({"prepare", song.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE((run.out + run.err).find("That file has no video in it."), std::string::npos)
      << run.out << run.err;
  EXPECT_FALSE(fs::exists(work() / "media" / hash_video_file(song)));
}

// A made video is read back by its picture: one whose picture stopped short while its sound ran
// on to the length asked for is not whole.
TEST_F(Media, AMadeVideoIsAsLongAsItsPicture) {
  struct Case {
    const char* file;
    const char* picture;
    bool whole;
  } cases[] = {{"whole.mp4", "testsrc2=s=160x120:r=25:d=4", true},
               {"picture cut short.mp4", "testsrc2=s=160x120:r=25:d=1", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path made = root() / c.file;
    auto run = tovu::testing::run_process(
        {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", c.picture, "-f", "lavfi",
         "-i", "sine=d=4", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
         made.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    Expected expected;
    expected.duration_s = 4;
    expected.audio = true;
    bool passed = true;
    try {
      check_made({MadeFile{nullptr, made, expected}}, "Tovu couldn't make the clip.");
    } catch (const JobError& e) {
      passed = false;
      EXPECT_EQ(e.message, "Tovu couldn't make the clip.");
    }
    EXPECT_EQ(passed, c.whole);
  }
}

TEST_F(Media, GuessKindAnswersOneLine) {
  struct Case {
    const char* file;
    const char* guess;
    const char* family;
  };
  for (const Case& c :
       {Case{"talk.mp4", "vlog", "moving-talk"}, Case{"mute.mp4", "holiday", "quiet"},
        Case{"fast.mp4", "sport", "action"}}) {
    EngineRun run = run_engine({"guess-kind", fixture(c.file).string()});
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.progress.size(), 0u);
    Json reply = Json::parse(run.out);
    EXPECT_EQ(reply["guess"], c.guess) << c.file;
    EXPECT_EQ(reply["family"], c.family) << c.file;
    EXPECT_TRUE(reply["confident"].is_boolean());
  }
  EXPECT_FALSE(fs::exists(work() / "tovu.db"));  // direct replies never touch the database
}

}  // namespace
}  // namespace tovu::standin::testing
