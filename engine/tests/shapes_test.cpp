// Recordings shaped as people's are (sound that runs on past the picture, a picture that starts
// late, a browser's WebM without a length, sound that starts late or ends early, a camcorder's
// MPEG-TS with short groups of pictures), each through every make: the preview and strip, the
// clips' pictures, a highlight with stills, a still's swap, a recut and a clip saved at each end
// of the picture. Each is made, lies within the picture and is as long as asked.
#include <unistd.h>

#include <cmath>

#include "engine_test.hpp"
#include "lib/digest.hpp"
#include "support/temp_env.hpp"

namespace tovu::standin::testing {
namespace {

struct Shape {
  const char* name;
  const char* file;
  std::vector<std::string> recipe;  // ffmpeg's arguments before the file
  double picture_s;                 // where the picture ends, from the file's start
};

const std::vector<std::string> kH264 = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                                        "yuv420p"};

std::vector<std::string> with(std::vector<std::string> inputs, const std::vector<std::string>& more) {
  inputs.insert(inputs.end(), more.begin(), more.end());
  return inputs;
}

std::vector<Shape> shapes() {
  const std::vector<std::string> picture6 = {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=30:d=6"};
  return {
      {"SoundRunsOnPastThePicture", "sound-longer.mp4",
       with({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=30:d=5", "-f", "lavfi", "-i",
             "sine=f=220:d=8"},
            with(kH264, {"-c:a", "aac"})),
       5.0},
      {"PictureStartsLate", "offset.mov",
       with(picture6, with({"-f", "lavfi", "-i", "sine=f=220:d=6"},
                           with(kH264, {"-c:a", "aac", "-output_ts_offset", "2"}))),
       6.0},
      {"BrowserWebMWithoutALength", "browser.webm",
       with(picture6, {"-f", "lavfi", "-i", "sine=f=220:d=6", "-c:v", "libvpx", "-deadline",
                       "realtime", "-b:v", "200k", "-c:a", "libopus", "-live", "1"}),
       6.0},
      {"SoundStartsLate", "late-sound.mp4",
       with(picture6, with({"-itsoffset", "3.5", "-f", "lavfi", "-i", "sine=f=220:d=2.5", "-map",
                            "0:v", "-map", "1:a"},
                           with(kH264, {"-c:a", "aac"}))),
       6.0},
      {"SoundEndsEarly", "early-end.mp4",
       with(picture6, with({"-f", "lavfi", "-i", "sine=f=220:d=2", "-map", "0:v", "-map", "1:a"},
                           with(kH264, {"-c:a", "aac"}))),
       6.0},
      {"CamcorderTransportStream", "camcorder.mts",
       with(picture6, with({"-f", "lavfi", "-i", "sine=f=220:d=6"},
                           with(kH264, {"-g", "12", "-bf", "2", "-c:a", "aac", "-f", "mpegts"}))),
       6.0},
      {"MatroskaWithoutSound", "quiet.mkv", with(picture6, with(kH264, {"-an"})), 6.0},
  };
}

fs::path shape_video(const Shape& shape) {
  fs::path dir = TOVU_FIXTURE_DIR;
  fs::path target = dir / shape.file;
  if (fs::exists(target)) return target;
  fs::create_directories(dir);
  fs::path partial = dir / (".partial-" + std::to_string(::getpid()) + "-" + shape.file);
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
  argv.insert(argv.end(), shape.recipe.begin(), shape.recipe.end());
  argv.push_back(partial.string());
  auto made = tovu::testing::run_process(argv);
  if (made.status != 0) throw std::runtime_error("could not make " + target.string() + made.err);
  fs::rename(partial, target);
  return target;
}

// A made file's length and whether it has sound, as ffprobe reads it.
struct Read {
  double length_s = 0;
  bool sound = false;
};
Read read_made(const fs::path& file) {
  auto run = tovu::testing::run_process({"ffprobe", "-v", "error", "-show_entries",
                                         "format=duration:stream=codec_type", "-of",
                                         "default=nw=1", file.string()});
  Read read;
  auto at = run.out.find("duration=");
  if (at != std::string::npos) read.length_s = std::atof(run.out.c_str() + at + 9);
  read.sound = run.out.find("codec_type=audio") != std::string::npos;
  return read;
}

class Shapes : public EngineTest, public ::testing::WithParamInterface<size_t> {
 protected:
  fs::path clips_file(const std::string& hash) { return work() / "clips" / (hash + ".json"); }
};

TEST_P(Shapes, EveryMakeIsMadeAndLiesWithinThePicture) {
  const Shape shape = shapes()[GetParam()];
  const fs::path video = shape_video(shape);
  const std::string path = video.string();
  const std::string hash = hash_video_file(video);
  const double end = shape.picture_s;

  // The preview and strip: as long as the picture, the length the page is told.
  {
    EngineRun run = run_engine({"prepare", path});
    ASSERT_EQ(run.status, 0) << run.err;
    Json manifest =
        Json::parse(tovu::testing::read_file(work() / "media" / hash / "manifest.json"));
    EXPECT_NEAR(manifest["duration_s"].get<double>(), end, 0.15);
    EXPECT_NEAR(read_made(work() / "media" / hash / "proxy.mp4").length_s, end, 0.25);
    EXPECT_TRUE(fs::exists(work() / "media" / hash / "strip.jpg"));
  }

  // Clips found lie within the picture; with two more at its very start and end, every clip
  // gets its picture (the end's from the last frames there are).
  {
    EngineRun run = run_engine({"clips", path, "--count", "2"});
    ASSERT_EQ(run.status, 0) << run.err;
    Json doc = Json::parse(tovu::testing::read_file(clips_file(hash)));
    EXPECT_NEAR(doc["duration_s"].get<double>(), end, 0.15);
    for (const Json& clip : doc["clips"]) EXPECT_LE(clip["end_s"].get<double>(), end + 0.01);
    Json first = doc["clips"][0];
    first.erase("poster");
    first["start_s"] = 0.0;
    first["end_s"] = 2.0;
    first["hook_s"] = 0.0;
    Json last = first;
    last["start_s"] = end - 2;
    last["end_s"] = end;
    last["hook_s"] = end - 0.05;
    doc["clips"].push_back(first);
    doc["clips"].push_back(last);
    tovu::testing::write_file(clips_file(hash), doc.dump(2));

    run = run_engine({"clip-previews", path});
    ASSERT_EQ(run.status, 0) << run.err;
    doc = Json::parse(tovu::testing::read_file(clips_file(hash)));
    for (const Json& clip : doc["clips"]) {
      ASSERT_TRUE(clip.contains("poster")) << clip.dump();
      EXPECT_TRUE(fs::exists(clip["poster"]["path"].get<std::string>())) << clip.dump();
    }

    // A clip saved at each end of the picture: made, with sound (silence where there is none).
    const size_t n = doc["clips"].size();
    run = run_engine({"save-clips", path, "--only", std::to_string(n - 1) + "," + std::to_string(n),
                      "--project-folder"});
    ASSERT_EQ(run.status, 0) << run.err;
    doc = Json::parse(tovu::testing::read_file(clips_file(hash)));
    for (size_t i : {n - 2, n - 1}) {
      ASSERT_TRUE(doc["clips"][i].contains("saved")) << i;
      Read saved = read_made(doc["clips"][i]["saved"]["path"].get<std::string>());
      EXPECT_NEAR(saved.length_s, 2.0, 0.3) << i;
      EXPECT_TRUE(saved.sound) << i;
    }
  }

  // A highlight with stills around the picture's start and end, and with the sound off: as long
  // as its moments, each still on disk.
  for (const std::vector<std::string>& more :
       {std::vector<std::string>{}, std::vector<std::string>{"--sound", "mute"}}) {
    std::vector<std::string> args = {"process",  path,       "--project-folder", "--no-draft",
                                     "--duration", "auto",    "--prefer",         "auto",
                                     "--stills", "3",        "--at",
                                     "0.5," + std::to_string(end - 0.3)};
    args.insert(args.end(), more.begin(), more.end());
    EngineRun run = run_engine(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string run_id = query("SELECT MAX(id) FROM runs");
    const double moments_s =
        count("SELECT SUM(cut_end_ms - cut_start_ms) FROM segments WHERE auto_selected = 1 AND "
              "run_id = " + run_id) / 1000.0;
    EXPECT_LE(count("SELECT MAX(cut_end_ms) FROM segments WHERE run_id = " + run_id),
              std::llround(end * 1000) + 10);
    Read cut = read_made(query("SELECT cut_path FROM runs WHERE id = " + run_id));
    EXPECT_NEAR(cut.length_s, moments_s, 0.3);
    EXPECT_EQ(cut.sound, more.empty());
    // Every still planned to be written is: none is left out for want of a frame.
    EXPECT_EQ(count("SELECT COUNT(*) FROM stills WHERE output_path IS NOT NULL AND run_id = " +
                    run_id),
              std::min(3LL, count("SELECT COUNT(*) FROM stills WHERE run_id = " + run_id)));
    auto database = db();
    auto st = database.prepare("SELECT output_path FROM stills WHERE output_path IS NOT NULL");
    while (st.step()) EXPECT_TRUE(fs::exists(st.text(0))) << st.text(0);
  }

  // A still's swap, and a recut of the first highlight.
  {
    const std::string still = query("SELECT MIN(id) FROM stills WHERE output_path IS NOT NULL");
    EngineRun run = run_engine({"restill", still});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(run.last("done")["path"].get<std::string>()));

    run = run_engine({"recut", "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    const double moments_s =
        count("SELECT SUM(cut_end_ms - cut_start_ms) FROM segments WHERE auto_selected = 1 AND "
              "run_id = 1") / 1000.0;
    EXPECT_NEAR(read_made(query("SELECT cut_path FROM runs WHERE id = 1")).length_s, moments_s,
                0.3);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryShape, Shapes, ::testing::Range<size_t>(0, shapes().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(shapes()[info.param].name);
                         });

}  // namespace
}  // namespace tovu::standin::testing
