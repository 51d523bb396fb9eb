#include "run/engine_location.hpp"

#include <gtest/gtest.h>

#include "support/engine_fixture.hpp"
#include "media/ffmpeg_location.hpp"
#include "run/commands.hpp"

namespace tovu {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::write_program;

class EngineLocation : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    fs::remove(engine());
  }
  EngineSearch search() {
    EngineSearch s;
    s.executable = root() / "app" / "tovu-desktop";
    s.resource_dir = root() / "res";
    s.work_dir = work();
    s.path = "";
    return s;
  }
};

TEST_F(EngineLocation, FilesBesideTheAppNeedInternalAndComeFirst) {
  struct Place {
    fs::path engine;
    bool internal;
  };
  fs::path res = root() / "res", app = root() / "app";
  // In lookup order; each case adds the next place and expects it to be passed over or taken.
  std::vector<Place> places = {{app / "bin" / "tovu", true}, {app / "resources" / "tovu", false},
                               {app / "tovu", true},         {app / "pipeline" / "tovu", false},
                               {res / "tovu", true},         {res / "pipeline" / "tovu", true}};
  EngineSearch s = search();
  write_program(work() / ".venv" / "bin" / "tovu", "exit 0\n");
  fs::path expected = work() / ".venv" / "bin" / "tovu";
  EXPECT_EQ(locate_engine(s), expected);
  for (const auto& place : places) {
    write_program(place.engine, "exit 0\n");
    if (place.internal) {
      fs::create_directories(place.engine.parent_path() / "_internal");
      expected = place.engine;
    }
    EXPECT_EQ(locate_engine(s), expected) << place.engine;
  }
}

TEST_F(EngineLocation, WorkFolderVenvWinsOverUvEnvironmentAndOwnExecutableIsNeverTaken) {
  EngineSearch s = search();
  fs::path venv = work() / ".venv" / "bin" / "tovu";
  fs::path uv = root() / "uv" / "bin" / "tovu";
  write_program(uv, "exit 0\n");
  s.uv_project_environment = (root() / "uv").string();
  EXPECT_EQ(locate_engine(s), uv);
  write_program(venv, "exit 0\n");
  EXPECT_EQ(locate_engine(s), venv);
  // The app itself lying at the first candidate place, reached through a link.
  fs::create_directories(root() / "link");
  fs::create_symlink(venv, root() / "link" / "tovu-desktop");
  s.executable = root() / "link" / "tovu-desktop";
  EXPECT_EQ(locate_engine(s), uv);
  fs::create_directories(venv.parent_path() / "tovu-folder");
  s.uv_project_environment = "";  // empty: not the current folder
  EXPECT_EQ(locate_engine(s), std::nullopt);
}

TEST_F(EngineLocation, PathEnginesMustAnswerVersionWithinFiveSeconds) {
  EngineSearch s = search();
  fs::path hang = root() / "p1", failing = root() / "p2", good = root() / "p3";
  write_program(hang / "tovu",
                "echo $$ > \"" + (root() / "hang.pid").string() + "\"; exec sleep 60\n");
  write_program(failing / "tovu", "exit 1\n");
  write_program(good / "tovu", "[ \"$1\" = --version ] && [ $# = 1 ] && exit 0; exit 9\n");
  fs::create_directories(root() / "p0" / "tovu");  // a folder is no engine
  s.path = "::" + (root() / "p0").string() + ":" + hang.string() + ":" + failing.string() + ":" +
           good.string();
  EXPECT_EQ(locate_engine(s), good / "tovu");
  pid_t hung = std::stoi(testing::read_file(root() / "hang.pid"));
  EXPECT_TRUE(testing::gone_within(hung, 2s));
  s.path = failing.string();
  EXPECT_EQ(locate_engine(s), std::nullopt);
}

TEST_F(EngineLocation, PipelineAvailableAnswersTheRunnersEngineOrNull) {
  register_run_commands(app_.dispatcher);
  auto call = [&] {
    CallContext context{app_, sink_, nullptr, "pipeline_available"};
    return run_command(*app_.dispatcher.find("pipeline_available"), context, Json::object());
  };
  EXPECT_EQ(call().reply.json, Json(nullptr));
  fs::path uv = root() / "uv";
  write_program(uv / "bin" / "tovu", "exit 0\n");
  env_.set("UV_PROJECT_ENVIRONMENT", uv.string());
  EXPECT_EQ(call().reply.json, Json((uv / "bin" / "tovu").string()));
}

class EngineEnvironment : public testing::EngineTest {
 protected:
  Environment build() { return build_engine_command(app_, engine(), {"process", "a b"}).env; }
};

TEST_F(EngineEnvironment, CredentialsAndStockVariables) {
  const std::string pass = "tovu_ap_0123456789abcdef0123456789ABCDEF";
  const std::string pixabay = "12345-0123456789abcdef0123";
  const std::string pexels = "ABCDEFGHIJabcdefghij0123";
  const std::string url = "http://127.0.0.1:9/app/" TOVU_VERSION;
  struct Case {
    std::string name;
    std::map<std::string, std::string> stored;
    std::map<std::string, std::optional<std::string>> expected;
  };
  std::vector<Case> cases = {
      {"pass, own key and Pixabay key",
       {{"tovu-ai-pass", pass}, {"anthropic-api-key", "sk-ant-own"}, {"pexels-api-key", pixabay}},
       {{"ANTHROPIC_API_KEY", pass},
        {"ANTHROPIC_BASE_URL", url},
        {"PIXABAY_API_KEY", pixabay},
        {"PEXELS_API_KEY", {}},
        {"TOVU_STOCK_URL", {}},
        {"TOVU_STOCK_PASS", {}}}},
      {"pass, no stock key",
       {{"tovu-ai-pass", pass}},
       {{"TOVU_STOCK_URL", url + "/stock/videos"},
        {"TOVU_STOCK_PASS", pass},
        {"PEXELS_API_KEY", {}},
        {"PIXABAY_API_KEY", {}}}},
      {"own key and Pexels key",
       {{"anthropic-api-key", "sk-ant-own"}, {"pexels-api-key", pexels}},
       {{"ANTHROPIC_API_KEY", "sk-ant-own"},
        {"ANTHROPIC_BASE_URL", "http://inherited"},
        {"PEXELS_API_KEY", pexels},
        {"PIXABAY_API_KEY", {}}}},
      {"a pass and a stock key of the wrong shape",
       {{"tovu-ai-pass", "tovu_ap_short"}, {"pexels-api-key", "short"}},
       {{"ANTHROPIC_API_KEY", {}},
        {"ANTHROPIC_BASE_URL", "http://inherited"},
        {"PEXELS_API_KEY", {}},
        {"PIXABAY_API_KEY", {}},
        {"TOVU_STOCK_URL", {}},
        {"TOVU_STOCK_PASS", {}}}},
  };
  for (const char* name :
       {"PEXELS_API_KEY", "PIXABAY_API_KEY", "TOVU_STOCK_URL", "TOVU_STOCK_PASS"}) {
    env_.set(name, "inherited");
  }
  env_.set("ANTHROPIC_BASE_URL", "http://inherited");
  for (const auto& c : cases) {
    store_ = std::make_shared<testing::MemoryCredentialStore>();
    app_.credentials = store_;
    for (const auto& [entry, secret] : c.stored) store_->write(entry, secret);
    Environment env = build();
    for (const auto& [name, value] : c.expected) {
      EXPECT_EQ(env.get(name), value) << c.name << ": " << name;
    }
  }
}

TEST_F(EngineEnvironment, FixedVariablesOutputFolderAndArguments) {
  env_.set("TOVU_OUTPUT_DIR", (root() / "out folder").string());
  EngineCommand command = build_engine_command(app_, engine(), {"process", "a b"});
  EXPECT_EQ(command.program, engine());
  EXPECT_EQ(command.args, (std::vector<std::string>{"process", "a b"}));
  const Environment& env = command.env;
  EXPECT_EQ(env.get("TOVU_PROGRESS"), "json");
  EXPECT_EQ(env.get("PYTHONUNBUFFERED"), "1");
  EXPECT_EQ(env.get("PYTHONIOENCODING"), "utf-8");
  EXPECT_EQ(env.get("PYTHONUTF8"), "1");
  EXPECT_EQ(env.get("TOVU_OUTPUT_DIR"), (root() / "out folder").string());
  EXPECT_EQ(env.get("TOVU_WORK_DIR"), work().string());
  EXPECT_EQ(env.get("HOME"), home().string());
}

TEST_F(EngineEnvironment, ResourceFoldersByMarkerAndPathWithoutEmptyEntries) {
  fs::path app = root() / "app", res = root() / "res";
  app_.resource_dir = res;
  testing::write_file(app / "fonts" / "Anton-Regular.ttf", "");
  testing::write_file(app / "music" / "tracks.json", "[]");
  testing::write_file(res / "music" / "tracks.json", "[]");
  testing::write_file(app / "models" / "yolox_tiny.onnx", "");  // not where the marker goes
  testing::write_file(app / "ffmpeg" / "ffmpeg", "");
  write_program(app / "ffmpeg" / "ffprobe", "exit 0\n");
  env_.set("PATH", "/usr/bin::/bin:");
  Environment env = build();
  EXPECT_EQ(env.get("TOVU_FONTS_DIR"), (app / "fonts").string());
  EXPECT_EQ(env.get("TOVU_MUSIC_DIR"), (res / "music").string());
  EXPECT_EQ(env.get("TOVU_MODELS_DIR"), std::nullopt);
  EXPECT_EQ(env.get("TOVU_FFMPEG_DIR"), (app / "ffmpeg").string());
  EXPECT_EQ(env.get("PATH"), (app / "ffmpeg").string() + ":/usr/bin:/bin");
}

TEST_F(EngineEnvironment, BrokenOwnFfmpegIsNotGivenButAWorkingOneLeadsPath) {
  fs::path app = root() / "app";
  testing::write_file(app / "ffmpeg" / "ffmpeg", "");
  write_program(app / "ffmpeg" / "ffprobe", "echo 'cannot execute' >&2; exit 126\n");
  fs::path tools = root() / "tools";
  write_program(tools / "ffprobe", "exit 0\n");
  env_.set("PATH", ":" + tools.string() + ":/usr/bin:/bin");
  ::testing::internal::CaptureStderr();
  Environment env = build();
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(env.get("TOVU_FFMPEG_DIR"), std::nullopt);
  // ffprobe found by its bare name on PATH: PATH stays as it was, less the empty entry.
  EXPECT_EQ(env.get("PATH"), tools.string() + ":/usr/bin:/bin");
  EXPECT_EQ(err, "tovu: the bundled " + (app / "ffmpeg" / "ffprobe").string() +
                     " exited with status 126: cannot execute\n");
}

}  // namespace
}  // namespace tovu
