/*
 * Tests a video probe at three depths: real ffprobe on generated clips, a shell script posing as
 * ffprobe, and ready-made JSON answers given straight to the reader. In the first two, a path is
 * opened, handed with the program's name and a time limit to probe_with, and comes back as facts
 * or as a CommandError whose sentence and kind are compared. Clips are made once for their suite
 * and only read by its tests, while scripted runs get a fresh folder per test. The last test
 * starts the built program itself and kills it in mid-probe.
 */
#include "media/probe.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>

#include <fstream>

#include "support/video_fixtures.hpp"
#include "command/command.hpp"
#include "lib/json_fields.hpp"
#include "support/processes.hpp"
#include "support/temp_env.hpp"

// POSIX leaves this declaration to the program. It is passed to posix_spawn so that the started
// program gets this process's environment, PATH included.
extern char** environ;

namespace tovu {
namespace {

namespace fs = std::filesystem;
using testing::make_media;
using testing::write_file;

// The sentence of a probe's failure, and the name of its kind the page is told.
struct ProbeFailure {
  std::string sentence;
  // Stays empty when nothing failed, so a missing failure cannot match a row that expects a kind.
  std::string kind;
};

// Opens the video and probes it, as the command does.
VideoProbe probe(const std::string& ffprobe, const std::string& path,
                 std::chrono::milliseconds limit = kProbeTimeLimit) {
  // The argument is evaluated before the call, so a video that cannot be opened throws before any
  // ffprobe starts.
  return probe_with(ffprobe, path, open_video(path), limit);
}

// Turns a thrown CommandError into plain values a table can compare. Any other exception passes
// through and fails the test.
ProbeFailure probe_failure(const std::string& ffprobe, const std::string& path,
                           std::chrono::milliseconds limit = kProbeTimeLimit) {
  try {
    probe(ffprobe, path, limit);
  } catch (const CommandError& e) {
    return {e.what(), failure_kind_name(e.kind)};
  }
  // A sentence no row expects, so a probe that wrongly succeeds shows up as a clear mismatch.
  return {"(no error)", ""};
}

std::string probe_error(const std::string& ffprobe, const std::string& path) {
  return probe_failure(ffprobe, path).sentence;
}

// The clips are shared by the suite's tests, so a test that needs a changed clip must write its
// own copy elsewhere, as the one without the trailer does.
class ProbeFixtures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing::TempDir();
    const fs::path d = dir_->path();
    const std::vector<std::string> x264 = {"-c:v", "libx264", "-preset", "ultrafast"};
    // ffmpeg applies options to the file named after them, so the order matters: the generated
    // picture first, then further inputs or output options from extra, and the encoder settings
    // last, before the output.
    auto video = [&](const std::string& source, std::vector<std::string> extra = {}) {
      std::vector<std::string> args = {"-f", "lavfi", "-i", source};
      args.insert(args.end(), extra.begin(), extra.end());
      args.insert(args.end(), x264.begin(), x264.end());
      return args;
    };
    make_media(d / "plain.mp4",
               video("testsrc2=size=320x240:rate=25:duration=1",
                     {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac", "-shortest"}));
    // A phone's portrait video: the picture stored landscape with a display rotation.
    make_media(d / "landscape.mp4", video("testsrc2=size=320x240:rate=25:duration=1"));
    // Copying the stream leaves the stored picture at 320x240 and changes only the metadata, so
    // the display size can differ from the stored one.
    make_media(d / "rotated.mp4", {"-i", (d / "landscape.mp4").string(), "-c", "copy",
                                   "-metadata:s:v:0", "rotate=90"});
    // Pixels are 16/15 as wide as they are high, so 720 stored columns are shown as 720 * 16 / 15
    // = 768, while the height stays 576.
    make_media(d / "anamorphic.mp4",
               video("testsrc2=size=720x576:rate=25:duration=1,setsar=16/15"));
    make_media(d / "audio.m4a", {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac"});
    // A dual-lens camera's own file: one 2:1 picture and the camera's trailer at the end.
    make_media(d / "dual.mp4", video("testsrc2=size=640x320:rate=25:duration=1"));
    // Appending leaves the video itself playable. The temporary stream closes at the end of the
    // statement, so the 32 bytes are on disk before any test reads the file.
    std::ofstream(d / "dual.mp4", std::ios::app) << "8db42d694ccc418790edff439fe026bf";
    // A recording cut off when the camera's battery ran out: its index, written last, is missing.
    const std::string whole = testing::read_file(d / "plain.mp4");
    write_file(d / "cut off.mp4", whole.substr(0, whole.size() / 2));
    // Without the two -map options ffmpeg would keep just one of the video streams. Both are
    // needed for a file that holds one square picture per lens.
    make_media(d / "lenses.mkv",
               {"-f", "lavfi", "-i", "testsrc2=size=160x160:rate=25:duration=1", "-f", "lavfi",
                "-i", "testsrc2=size=160x160:rate=25:duration=1", "-map", "0", "-map", "1", "-c:v",
                "libx264", "-preset", "ultrafast"});
  }
  static void TearDownTestSuite() { delete dir_; }
  // Usable only between the suite's set-up and tear-down: dir_ is null before and freed after.
  static fs::path at(const std::string& name) { return dir_->path() / name; }
  static testing::TempDir* dir_;
};
testing::TempDir* ProbeFixtures::dir_ = nullptr;

TEST_F(ProbeFixtures, ReadsTheFactsOfAPlainVideo) {
  Json p = write_json(probe("ffprobe", at("plain.mp4").string()));
  std::vector<std::string> keys;
  for (const auto& [key, value] : p.items()) keys.push_back(key);
  // Compared as a list, so the order of the members is checked along with their names. A new field
  // in the answer must be added here in its place.
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "name", "file_hash", "size_bytes", "duration_s",
                                            "width", "height", "display_width", "display_height",
                                            "fps", "rotation", "video_codec", "has_audio"}));
  EXPECT_EQ(p["path"], at("plain.mp4").string());
  EXPECT_EQ(p["name"], "plain.mp4");
  EXPECT_EQ(p["file_hash"], testing::b2sum_file_hash(at("plain.mp4")));
  EXPECT_EQ(p["size_bytes"], fs::file_size(at("plain.mp4")));
  // 25 frames at 25 per second make one second. The margin allows for small differences in how the
  // streams are cut and timed.
  EXPECT_NEAR(p["duration_s"].get<double>(), 1.0, 0.1);
  EXPECT_EQ(p["fps"], 25.0);
  EXPECT_EQ(p["video_codec"], "h264");
  EXPECT_EQ(p["has_audio"], true);
  EXPECT_EQ(p["rotation"], 0);
}

// The length is the picture's as players play it, not what the header says: sound that runs
// on past the picture adds none, a picture that starts late is measured from the file's start,
// and a browser's WebM that states no length is measured by its packets.
TEST(ProbeShapes, TheLengthIsWhereThePictureEnds) {
  testing::TempDir dir;
  const std::vector<std::string> picture = {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=3"};
  const std::vector<std::string> sound = {"-f", "lavfi", "-i", "sine=d=3"};
  // Flattens the parts in the order given, which must stay inputs first and output options after
  // them.
  auto join = [](std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const std::vector<std::string> x264 = {"-c:v", "libx264", "-preset", "ultrafast"};
  struct Case {
    const char* file;
    std::vector<std::string> recipe;
    // Each row expects 3 seconds although the files differ. With the offset of 2, the picture runs
    // from 2 to 5 and so does the file's start move to 2, which leaves 5 - 2 = 3.
    double length_s;
  } cases[] = {
      {"sound-longer.mp4", join({picture, {"-f", "lavfi", "-i", "sine=d=5"}, x264}), 3.0},
      {"offset.mov", join({picture, sound, x264, {"-output_ts_offset", "2"}}), 3.0},
      {"browser.webm",
       join({picture, sound, {"-c:v", "libvpx", "-deadline", "realtime", "-c:a", "libopus", "-live",
                              "1"}}),
       3.0},
      {"plain.mkv", join({picture, sound, x264}), 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    make_media(dir.path() / c.file, c.recipe);
    // The margin is two and a half frames at 25 fps, far too small to let the 5 seconds of the
    // longer sound pass for 3.
    EXPECT_NEAR(probe("ffprobe", (dir.path() / c.file).string()).duration_s, c.length_s, 0.1);
  }
}

TEST_F(ProbeFixtures, AnswersTheDisplaySizeOrRefusesWithTheSentence) {
  // A row with an error text expects a refusal, and its zero sizes are never compared. A row
  // without one expects facts, and its kind is never compared. The quarter turn swaps 320x240 into
  // 240x320.
  struct Case {
    std::string file;
    uint32_t width, height, display_width, display_height;
    int rotation;
    std::string error;
    std::string kind = "";
  } cases[] = {
      {"rotated.mp4", 320, 240, 240, 320, 90, ""},
      {"anamorphic.mp4", 720, 576, 768, 576, 0, ""},
      {"audio.m4a", 0, 0, 0, 0, 0, at("audio.m4a").string() + " has no video in it.", "other"},
      {"dual.mp4", 0, 0, 0, 0, 0, kUnstitchedText, "not_stitched"},
      {"lenses.mkv", 0, 0, 0, 0, 0, kUnstitchedText, "not_stitched"},
      {"cut off.mp4", 0, 0, 0, 0, 0,
       "That file could not be read. (moov atom not found; file:" + at("cut off.mp4").string() +
           ": Invalid data found when processing input)",
       "unreadable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    if (!c.error.empty()) {
      auto failure = probe_failure("ffprobe", at(c.file).string());
      EXPECT_EQ(failure.sentence, c.error);
      EXPECT_EQ(failure.kind, c.kind);
      continue;
    }
    Json p = write_json(probe("ffprobe", at(c.file).string()));
    EXPECT_EQ(p["width"], c.width);
    EXPECT_EQ(p["height"], c.height);
    EXPECT_EQ(p["display_width"], c.display_width);
    EXPECT_EQ(p["display_height"], c.display_height);
    // Either direction of turn is accepted, since 90 and -90 both swap width and height.
    EXPECT_EQ(std::abs(p["rotation"].get<int>()), c.rotation);
  }
}

TEST_F(ProbeFixtures, TheSameWideVideoWithoutTheTrailerIsAccepted) {
  testing::TempDir dir;
  auto copy = dir.path() / "wide.mp4";
  auto bytes = testing::read_file(at("dual.mp4"));
  // The trailer is 32 bytes long, so this leaves exactly the video as it was before the trailer
  // was added. The picture is still 640x320, which shows that a 2:1 shape alone is not refused.
  write_file(copy, bytes.substr(0, bytes.size() - 32));
  EXPECT_EQ(probe("ffprobe", copy.string()).display_width, 640u);
}

// A stand-in ffprobe: a shell script that records its arguments and answers as told.
class FakeProbe : public ::testing::Test {
 protected:
  // Writes the arguments one per line before the body runs, and the body can still use them as $1,
  // $2 and so on. Each call replaces the former script, and each run replaces the recorded
  // arguments. The folder's path stands in single quotes, so it must hold none itself.
  fs::path script(const std::string& body) {
    auto path = dir_.path() / "ffprobe";
    write_file(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (dir_.path() / "args").string() +
                         "'\n" + body + "\n");
    // Without the execute permission the script could not be started as a program.
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }
  // Reads what the latest run recorded, so the script must have run first.
  std::string args() { return testing::read_file(dir_.path() / "args"); }
  testing::TempDir dir_;
};

TEST_F(FakeProbe, FfprobeReadsTheOpenFileNeverThePathAsAnOption) {
  const fs::path video = dir_.path() / "-x.mp4";
  write_file(video, "the video's bytes");
  // The seventh argument is the input. Cutting its "file:" prefix leaves /proc/self/fd/0, which
  // cat opens as its own standard input, inherited from the script. The empty stream list then
  // makes the probe end in a known sentence.
  auto ffprobe = script("cat \"${7#file:}\" > '" + (dir_.path() / "seen").string() +
                        "'; echo '{\"streams\":[]}'");
  EXPECT_EQ(probe_error(ffprobe.string(), video.string()), video.string() + " has no video in it.");
  EXPECT_EQ(args(), "-v\nerror\n-print_format\njson\n-show_format\n-show_streams\nfile:/proc/self/fd/0\n");
  // Shows that standard input really was the opened video, which the argument list alone cannot
  // prove.
  EXPECT_EQ(testing::read_file(dir_.path() / "seen"), "the video's bytes");
}

TEST_F(FakeProbe, FailuresOfTheToolBecomeSentences) {
  const fs::path video = dir_.path() / "a.mp4";
  write_file(video, "not a video");
  // The body is the script's behaviour. The error is only the beginning of the expected sentence,
  // so the row with broken JSON may be followed by further detail.
  struct Case {
    std::string body;
    std::string error;
    std::string kind;
  } cases[] = {
      {"echo 'moov atom not found' >&2; exit 1",
       "That file could not be read. (moov atom not found)", "unreadable"},
      // ffprobe names its input; the sentence names the video as the user knows it.
      {"echo \"$7: Invalid data found when processing input\" >&2; exit 1",
       "That file could not be read. (file:" + video.string() +
           ": Invalid data found when processing input)",
       "unreadable"},
      // Each line it says becomes a part of one sentence, kept apart: no line break shows as a
      // sign, and no mark of which of its parts spoke (a recording cut off when the battery ran
      // out).
      {"echo '[mov,mp4] moov atom not found' >&2; echo 'Invalid data found' >&2; exit 1",
       "That file could not be read. ([mov,mp4] moov atom not found; Invalid data found)",
       "unreadable"},
      {"echo '[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55c4ce25b1c0] moov atom not found' >&2; "
       "echo \"$7: Invalid data found when processing input\" >&2; exit 1",
       "That file could not be read. (moov atom not found; file:" + video.string() +
           ": Invalid data found when processing input)",
       "unreadable"},
      {"echo '{\"streams\":'",
       "unreadable ffprobe output: it ends before the JSON is complete", "other"},
      {"exec sleep 30", "That file could not be read. (ffprobe took too long to answer.)",
       "unreadable"},
  };
  for (const auto& c : cases) {
    auto ffprobe = script(c.body);
    // The short limit is what ends the row that sleeps for 30 seconds, while the other scripts
    // have to answer within it. That row uses exec so that the sleep takes over the script's own
    // process instead of running as a child of it.
    auto failure = probe_failure(ffprobe.string(), video.string(), std::chrono::milliseconds(300));
    EXPECT_EQ(failure.sentence.substr(0, c.error.size()), c.error);
    // The JSON library's own exception names must not reach the user.
    EXPECT_EQ(failure.sentence.find("json.exception"), std::string::npos) << failure.sentence;
    EXPECT_EQ(failure.kind, c.kind) << c.body;
  }
  // The first 24 characters are exactly the expected words; what follows them is left open.
  EXPECT_EQ(probe_error((dir_.path() / "missing").string(), video.string()).substr(0, 24),
            "ffprobe could not be run");
}

// A 1920x1080 video stream at 30 fps with the members of the JSON text laid over it.
Json stream(const char* extra = "{}") {
  Json s = Json::parse(
      R"({"codec_type":"video","codec_name":"h264","width":1920,"height":1080,"avg_frame_rate":"30/1"})");
  Json overlay = Json::parse(extra);
  // Replaces whole top-level members and does not merge nested ones. A null in the overlay is
  // stored as null, it does not remove the member.
  for (auto& [k, v] : overlay.items()) s[k] = v;
  return s;
}

Json answer(std::vector<Json> streams, const char* format = R"({"duration":"10.5"})") {
  Json a = Json::object();
  a["streams"] = Json(streams);
  // A null format leaves the member out altogether, which is a different case from a format
  // without a usable duration.
  if (format != nullptr) a["format"] = Json::parse(format);
  return a;
}

TEST(ProbeAnswer, RotationPixelAspectRateAndLength) {
  // Pixel shape is applied before rotation: 720x576 at 16:15 becomes 768x576, and a quarter turn
  // makes that 576x768. Ratios with a zero on either side, or no number, count as square pixels. A
  // rate of 0/0 falls back to r_frame_rate, here about 29.97, and with no rate at all fps is 0 and
  // the video is still accepted. A length must be a real number above zero, so "nan" and
  // "0.000000" are refused.
  struct Case {
    const char* name;
    Json answer;
    uint32_t display_width, display_height;
    double fps;
    std::string error = {};
  } cases[] = {
      {"rotation -90", answer({stream(R"({"side_data_list":[{"rotation":-90}]})")}), 1080, 1920,
       30},
      {"rotation 270", answer({stream(R"({"side_data_list":[{"rotation":270}]})")}), 1080, 1920,
       30},
      {"rotation 180", answer({stream(R"({"side_data_list":[{"rotation":180}]})")}), 1920, 1080,
       30},
      {"rotate tag", answer({stream(R"({"tags":{"rotate":"90"}})")}), 1080, 1920, 30},
      {"sar 16:15", answer({stream(R"({"width":720,"height":576,"sample_aspect_ratio":"16:15"})")}),
       768, 576, 30},
      {"sar 0:1", answer({stream(R"({"width":720,"height":576,"sample_aspect_ratio":"0:1"})")}),
       720, 576, 30},
      {"sar 1:0", answer({stream(R"({"width":720,"height":576,"sample_aspect_ratio":"1:0"})")}),
       720, 576, 30},
      {"sar N/A", answer({stream(R"({"width":720,"height":576,"sample_aspect_ratio":"N/A"})")}),
       720, 576, 30},
      {"sar then rotation",
       answer({stream(
           R"({"width":720,"height":576,"sample_aspect_ratio":"16:15","side_data_list":[{"rotation":90}]})")}),
       576, 768, 30},
      {"rate 0/0 falls back",
       answer({stream(R"({"avg_frame_rate":"0/0","r_frame_rate":"30000/1001"})")}), 1920, 1080,
       30000.0 / 1001},
      {"bare rate", answer({stream(R"({"avg_frame_rate":"25"})")}), 1920, 1080, 25},
      {"no rates", answer({stream(R"({"avg_frame_rate":null})")}), 1920, 1080, 0},
      {"cover art first",
       answer({stream(R"({"width":600,"height":600,"disposition":{"attached_pic":1}})"), stream()}),
       600, 600, 30},
      {"length N/A", answer({stream()}, R"({"duration":"N/A"})"), 0, 0, 0,
       "Tovu could not read that file's length."},
      {"length 0", answer({stream()}, R"({"duration":"0.000000"})"), 0, 0, 0,
       "Tovu could not read that file's length."},
      {"length nan", answer({stream()}, R"({"duration":"nan"})"), 0, 0, 0,
       "Tovu could not read that file's length."},
      {"no format", answer({stream()}, nullptr), 0, 0, 0,
       "Tovu could not read that file's length."},
      {"no height", answer({stream(R"({"height":-1})")}), 0, 0, 0,
       "Tovu could not read that file's picture size."},
      {"not an object", Json::array(), 0, 0, 0, "/v/a.mp4 has no video in it."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The opened file is an empty value, so these results come from the JSON alone. The path
    // serves to name the video in a sentence.
    auto read = read_probe_answer(c.answer, "/v/a.mp4", OpenedFile{});
    if (!c.error.empty()) {
      // Has to stop the test on failure, because std::get on the next line throws when the variant
      // holds the other type.
      ASSERT_TRUE(std::holds_alternative<CommandError>(read));
      EXPECT_EQ(std::get<CommandError>(read).what(), c.error);
      continue;
    }
    // The message after << is evaluated only if the assertion fails, so this std::get does not
    // throw when facts were returned.
    ASSERT_TRUE(std::holds_alternative<VideoFacts>(read)) << std::get<CommandError>(read).what();
    const auto& f = std::get<VideoFacts>(read);
    EXPECT_EQ(f.display_width, c.display_width);
    EXPECT_EQ(f.display_height, c.display_height);
    EXPECT_DOUBLE_EQ(f.fps, c.fps);
  }
}

TEST(ProbeAnswer, DualLensRefusalWithAndWithoutTheTrailer) {
  testing::TempDir dir;
  auto marked = dir.path() / "marked.insv";
  auto unmarked = dir.path() / "plain.mp4";
  auto tiny = dir.path() / "tiny";
  // The marker must be the last thing in the file; the 100 bytes before it stand for the video.
  write_file(marked, std::string(100, 'x') + "8db42d694ccc418790edff439fe026bf");
  write_file(unmarked, std::string(100, 'x'));
  // One byte short of the marker, so a file smaller than the trailer must be answered as unmarked
  // and not as an error.
  write_file(tiny, "8db42d694ccc418790edff439fe026b");  // 31 bytes
  Json wide = stream(R"({"width":5760,"height":2880})");
  Json spherical = stream(
      R"({"width":5760,"height":2880,"side_data_list":[{"side_data_type":"Spherical Mapping"}]})");
  Json lens = stream(R"({"width":2880,"height":2880})");
  // Square like a lens, but flagged as an attached picture. Beside a lens it does not lift the
  // refusal, unlike the 1920x1080 stream in the row above it.
  Json cover = stream(R"({"width":2880,"height":2880,"disposition":{"attached_pic":1}})");
  // With the trailer, a single 2:1 or square picture is refused, unless it is 2:1 with a spherical
  // mapping, which marks it as already stitched. Two square pictures of the same size are refused
  // even without the trailer.
  struct Case {
    const char* name;
    fs::path file;
    Json streams;
    bool refused;
  } cases[] = {
      {"wide with trailer", marked, Json::array({wide}), true},
      {"wide spherical with trailer", marked, Json::array({spherical}), false},
      {"wide without trailer", unmarked, Json::array({wide}), false},
      {"square with trailer", marked, Json::array({lens}), true},
      {"two lenses", unmarked, Json::array({lens, lens}), true},
      {"two lenses with trailer", marked, Json::array({lens, lens}), true},
      {"lens and flat", marked, Json::array({lens, stream()}), false},
      {"lens and cover art", marked, Json::array({lens, cover}), true},
      {"short file", tiny, Json::array({lens}), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_unstitched_dual_lens(open_video(c.file.string()), c.streams), c.refused)
        << c.name;
  }
}

TEST(FileHash, NamesThePathInItsSentences) {
  testing::TempDir dir;
  const fs::path video = dir.path() / "a.mp4";
  write_file(video, std::string(100, 'v'));
  // The file has 100 bytes when it is opened and 10 when it is hashed, so reading runs out 90
  // bytes early.
  OpenedFile opened = open_video(video.string());
  fs::resize_file(video, 10);  // cut short after it was opened
  try {
    // The path given here differs from the real one on purpose: the bytes come from the opened
    // file, and the path only names it in the sentence.
    file_hash("/v/a.mp4", opened);
    FAIL();
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "cannot read /v/a.mp4: the file ended early");
  }
}

// The command line's probe, ended from outside while ffprobe still reads: its ffprobe goes
// with it, however it was ended.
class ProbeCall : public testing::TempEnvTest {};

TEST_F(ProbeCall, FfprobeEndsWithTheCallThatStartedIt) {
  const fs::path bin = root() / "bin";
  const fs::path started = root() / "ffprobe-pid";
  // Answers -version at once, so only a real probe hangs. The process id is written to a side file
  // and then renamed, so the test never reads a half-written number. Because of exec, the sleep
  // keeps the id that was recorded.
  testing::write_program(bin / "ffprobe",
                         "[ \"$1\" = -version ] && { echo 'ffprobe version 6'; exit 0; }\n"
                         "echo $$ > '" +
                             started.string() +
                             ".part'\n"
                             "mv '" +
                             started.string() + ".part' '" + started.string() +
                             "'\n"
                             "exec sleep 60\n");
  // The folder goes in front so that this ffprobe is found first. The old PATH stays behind it
  // because the script needs mv and sleep.
  env_.set("PATH", bin.string() + ":" + std::getenv("PATH"));
  write_file(root() / "a.mp4", "not a video");
  const std::string args = Json{{"path", (root() / "a.mp4").string()}}.dump();
  // A program can catch SIGTERM and clean up, but not SIGKILL, so the second round passes only if
  // ffprobe's end does not depend on the call running any code of its own.
  for (int sig : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(sig);
    // Otherwise the second round would find the first round's file, stop waiting at once and watch
    // a process that is already gone.
    fs::remove(started);
    std::vector<std::string> argv{TOVU_DESKTOP_EXE, "call", "probe_video", args};
    // posix_spawn wants a list of writable C strings ended by a null pointer. These point into
    // argv, which must stay unchanged until the call has been made.
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t call = 0;
    // Returns the error number itself, with 0 for success. It takes the program's path as given
    // and does not search PATH.
    ASSERT_EQ(::posix_spawn(&call, raw[0], nullptr, nullptr, raw.data(), environ), 0);
    // Waits at most 1000 * 10 ms = 10 seconds for ffprobe to be running, since a signal sent
    // sooner could end the call before it had started one.
    for (int i = 0; i < 1000 && !fs::exists(started); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(fs::exists(started));
    const pid_t ffprobe = std::stoi(testing::read_file(started));
    ::kill(call, sig);
    ::waitpid(call, nullptr, 0);
    // The call has been waited for by now, so ffprobe has lost its parent. Five seconds is far
    // less than its sleep of 60, so it cannot pass by ending on its own. The kill after this
    // clears it away if the check failed.
    EXPECT_TRUE(testing::gone_within(ffprobe, std::chrono::seconds(5)));
    ::kill(ffprobe, SIGKILL);
  }
}

}  // namespace
}  // namespace tovu
