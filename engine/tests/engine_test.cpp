/*
 * Starts the engine as a child process, sorts its stdout into progress objects and plain lines,
 * makes test videos with ffmpeg and reads the database a run leaves. Settings reach the engine
 * through the environment, which SetUp resets before each test, so a test changes env_ before it
 * calls run_engine. Fixture videos stay in one shared folder for later tests, while the database
 * is opened anew for each query.
 */
#include "engine_test.hpp"

#include <unistd.h>

#include <map>
#include <sstream>

namespace tovu::standin::testing {

std::vector<std::string> EngineRun::stages() const {
  std::vector<std::string> out;
  // run_engine checks that a stage is there, not its type: one that isn't a string throws here.
  for (const auto& line : progress) out.push_back(line["stage"].get<std::string>());
  return out;
}

// Searches from the end, so a stage reported several times gives its newest line.
Json EngineRun::last(const std::string& stage) const {
  for (auto it = progress.rbegin(); it != progress.rend(); ++it) {
    if ((*it)["stage"] == stage) return *it;
  }
  return nullptr;
}

EngineRun run_engine(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {TOVU_STANDIN_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  auto result = tovu::testing::run_process(argv);
  EngineRun run;
  run.status = result.status;
  run.out = result.out;
  run.err = result.err;
  std::istringstream lines(result.out);
  std::string line;
  while (std::getline(lines, line)) {
    // The false turns parse exceptions off, so plain text comes back discarded. JSON without a
    // stage, such as 42 or {"a":1}, also goes to the logs.
    Json value = Json::parse(line, nullptr, false);
    if (!value.is_discarded() && value.is_object() && value.contains("stage")) {
      run.progress.push_back(value);
    } else {
      run.logs.push_back(line);
    }
  }
  return run;
}

namespace {

const std::map<std::string, std::vector<std::string>>& recipes() {
  // Inputs and filters only; fixture() adds the codecs and the output path. In talk.mp4,
  // eval=frame works the volume out for each frame: 1 from 6 to 8 s, 0.03 elsewhere. Without it
  // the expression is evaluated once.
  static const std::map<std::string, std::vector<std::string>> list = {
      {"talk.mp4",
       {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=30:d=20", "-f", "lavfi", "-i", "sine=f=220:d=20",
        "-af", "volume='if(between(t,6,8),1,0.03)':eval=frame", "-shortest"}},
      {"short.mp4",
       {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=30:d=6", "-f", "lavfi", "-i", "sine=f=330:d=6",
        "-shortest"}},
      {"calm-then-busy.mp4",
       {"-f", "lavfi", "-i", "color=c=gray:s=320x240:r=30:d=10", "-f", "lavfi", "-i",
        "testsrc2=s=320x240:r=30:d=10", "-f", "lavfi", "-i", "sine=f=220:d=20", "-filter_complex",
        "[0:v][1:v]concat=n=2:v=1:a=0[v]", "-map", "[v]", "-map", "2:a", "-shortest"}},
      {"mute.mp4", {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=30:d=8", "-an"}},
      // The picture ends at 5 s, the sound runs on to 12 s.
      {"picture-ends-first.mp4",
       {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=30:d=5", "-f", "lavfi", "-i",
        "sine=f=220:d=12"}},
      {"fast.mp4",
       {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=60:d=4", "-f", "lavfi", "-i", "sine=f=220:d=4",
        "-shortest"}},
  };
  return list;
}

}  // namespace

fs::path fixture(const std::string& name) {
  fs::path dir = TOVU_FIXTURE_DIR;
  fs::path target = dir / name;
  // A file already there is returned unchecked, so a changed recipe shows only after the old file
  // is deleted.
  if (fs::exists(target)) return target;
  fs::create_directories(dir);
  // Made under a private name and renamed, so parallel tests never see half a file.
  fs::path partial = dir / (".partial-" + std::to_string(::getpid()) + "-" + name);
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
  if (name == "rotated.mp4") {
    fs::path talk = fixture("talk.mp4");
    argv.insert(argv.end(), {"-i", talk.string(), "-c", "copy", "-metadata:s:v:0", "rotate=90"});
  } else {
    // A name without a recipe throws std::out_of_range here, before ffmpeg starts.
    const auto& recipe = recipes().at(name);
    argv.insert(argv.end(), recipe.begin(), recipe.end());
    argv.insert(argv.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    if (name != "mute.mp4") argv.insert(argv.end(), {"-c:a", "aac"});
  }
  // The partial name ends in the fixture's own name, so ffmpeg still picks the container from
  // .mp4.
  argv.push_back(partial.string());
  auto result = tovu::testing::run_process(argv);
  if (result.status != 0) throw std::runtime_error("could not make " + name + ": " + result.err);
  // Both paths are in one folder, so the rename is atomic; if two processes made the same fixture,
  // the later one replaces the earlier.
  fs::rename(partial, target);
  return target;
}

void EngineTest::SetUp() {
  TempEnvTest::SetUp();
  // run_engine recognises progress only as JSON objects.
  env_.set("TOVU_PROGRESS", "json");
  // Values inherited from the developer's shell would otherwise reach the engine; a test that
  // needs one sets it after SetUp.
  for (const char* name :
       {"ANTHROPIC_API_KEY", "ANTHROPIC_BASE_URL", "TOVU_FFMPEG_DIR", "TOVU_FONTS_DIR",
        "TOVU_MUSIC_DIR", "TOVU_STANDIN_NOW", "TOVU_STANDIN_SCORER", "TOVU_STANDIN_WORDS",
        "TOVU_STANDIN_PEOPLE", "TOVU_STANDIN_DELAY_MS", "TOVU_STANDIN_FAIL", "TOVU_STANDIN_HANG",
        "TOVU_STANDIN_SCHEMA", "TOVU_STANDIN_LOG", "TOVU_STANDIN_HOLD_QUALITY",
        "TOVU_STANDIN_GUESS", "TOVU_STANDIN_AI_DETAIL"}) {
    env_.unset(name);
  }
}

sql::Database EngineTest::db() const {
  // A read-only open doesn't create a missing database, so asking before the engine has made one
  // fails.
  return sql::Database((work() / "tovu.db").string(), SQLITE_OPEN_READONLY);
}

std::string EngineTest::query(const std::string& sql) const {
  // Declared before the statement, so it is destroyed after it.
  auto database = db();
  auto st = database.prepare(sql);
  return st.step() ? st.text(0) : std::string();
}

void EngineTest::use_caption_font(const std::string& folder) {
  fs::path fonts = root() / folder;
  fs::create_directories(fonts);
  // Throws if the link exists, so a second call in one test needs another folder name.
  fs::create_symlink("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                     fonts / "Anton-Regular.ttf");
  env_.set("TOVU_FONTS_DIR", fonts.string());
}

long long EngineTest::count(const std::string& sql) const {
  auto database = db();
  auto st = database.prepare(sql);
  // -1 tells a query without rows from a count of 0.
  return st.step() ? st.int64(0) : -1;
}

}  // namespace tovu::standin::testing
