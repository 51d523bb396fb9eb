#include "run/engine_commands.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "support/video_fixtures.hpp"
#include "command/app.hpp"
#include "media/caches.hpp"
#include "media/commands.hpp"
#include "support/command_fixture.hpp"
#include "support/db_fixture.hpp"
#include "folders/app_db.hpp"
#include "command/run_state.hpp"

namespace tovu {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

using testing::Commands;

// The stand-in engine, which logs every command line it gets and refuses unknown flags.
class WithStandin : public Commands {
 protected:
  static void SetUpTestSuite() {
    if (!fs::exists(fs::path(TOVU_STANDIN_DIR) / "bin" / "tovu")) return;
    videos_ = new testing::TempDir();
    testing::make_media(video(), {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=3",
                                  "-f", "lavfi", "-i", "sine=duration=3", "-c:v", "libx264",
                                  "-preset", "ultrafast", "-c:a", "aac", "-shortest"});
  }
  static void TearDownTestSuite() { delete videos_; }
  static std::string video() { return (videos_->path() / "talk.mp4").string(); }

  void SetUp() override {
    Commands::SetUp();
    if (videos_ == nullptr) GTEST_SKIP() << "the stand-in engine is not built";
    fs::remove(engine());
    env_.set("UV_PROJECT_ENVIRONMENT", TOVU_STANDIN_DIR);
    env_.set("TOVU_STANDIN_LOG", (root() / "argv.log").string());
    env_.set("TOVU_STANDIN_SCORER", "hash");
  }
  // The command line the engine got for this call, and the call's outcome.
  Strings engine_line(const std::string& name, const Json& args, Json* outcome = nullptr) {
    fs::remove(root() / "argv.log");
    Answer a = call(name, args);
    EXPECT_TRUE(a.ok) << name << ": " << a.error;
    if (outcome) *outcome = a.reply.json;
    EXPECT_NE(a.reply.json.value("code", Json(0)), Json(2)) << "the engine refused the line";
    std::string log = testing::read_file(root() / "argv.log");
    return Json::parse(log.substr(0, log.find('\n'))).get<Strings>();
  }
  static testing::TempDir* videos_;
};
testing::TempDir* WithStandin::videos_ = nullptr;

Json run_args(const std::string& path, Json extra = Json::object()) {
  Json a = {{"paths", Json::array({path})},
            {"duration", "60s"},
            {"preset", "action"},
            {"stills", 2},
            {"useApi", true},
            {"fast", false}};
  for (auto& [k, v] : extra.items()) a[k] = v;
  return a;
}

TEST_F(WithStandin, HighlightRunsReachTheEngineWithTheirExactCommandLines) {
  const std::string v = video();
  const Strings head = {"process", v,          "--project-folder", "--no-draft", "--duration",
                        "60s",     "--prefer", "action",           "--stills",   "2"};
  auto with = [&](Strings tail) {
    Strings all = head;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  Json outcome;
  EXPECT_EQ(engine_line("run_pipeline", run_args(v), &outcome),
            with({"--no-transcribe", "--use-premade"}));
  EXPECT_EQ(outcome, Json::parse(R"({"ok":true,"code":0,"detail":null})"));

  EXPECT_EQ(
      engine_line("run_pipeline",
                  run_args(v, {{"targets", {3, 7}}, {"featuring", "mostly"}, {"mark", true}})),
      with({"--targets", "3,7", "--featuring", "mostly", "--mark", "--no-transcribe",
            "--use-premade"}));

  EXPECT_EQ(engine_line("run_pipeline", run_args(v, {{"fromS", 0.5}, {"toS", 2.25}})),
            with({"--from", "0.500", "--to", "2.250", "--no-transcribe", "--use-premade"}));

  settings(R"({"clip_style":{"captions":"pop","highlight":"lilac"},"advanced":{"lead_in":0.5}})");
  Json look = {{"captions", "pop"}, {"progressBar", true}, {"logo", false},    {"endCard", false},
               {"music", nullptr},  {"shape", "9:16"},     {"frame", "follow"}};
  EXPECT_EQ(
      engine_line("run_pipeline", run_args(v, {{"look", look}, {"name", "Reel one"}})),
      with(
          {"--format", "9:16", "--lead-in", "0.5", "--burn-captions", "--captions", "pop",
           "--highlight", "lilac", "--look",
           R"({"format":"9:16","frame":"follow","music":null,"overlay":{"bar":true,"caption_place":"lower","caption_size":"m","captions":"pop","end_card":"none","end_text":null,"highlight":"lilac","logo":null,"logo_corner":"off","logo_size":"m"}})",
           "--transcribe", "--name", "Reel one", "--use-premade"}));
}

TEST_F(WithStandin, OtherEngineCommandsReachTheEngineWithTheirLines) {
  const std::string v = video();
  settings(R"({"hwaccel":false})");
  struct Case {
    const char* command;
    Json args;
    Strings expected;
  } cases[] = {
      {"propose_moments", {{"paths", {v, v}}, {"count", 5}}, {"propose", v, v, "--count", "5"}},
      {"prepare_media",
       {{"paths", {v}}, {"force", true}},
       {"prepare", v, "--force", "--no-hwaccel"}},
      {"detect_people", {{"paths", {v}}, {"fromS", -3}}, {"detect", v, "--from", "0"}},
      {"detect_people", {{"paths", {v}}, {"fromS", 1.5}}, {"detect", v, "--from", "1.5"}},
      {"find_matches", {{"targetId", 42}, {"count", 3}}, {"match", "42", "--count", "3"}},
      {"restill", {{"stillId", 7}}, {"restill", "7"}},
      {"fetch_link",
       {{"url", " http://127.0.0.1:9/clip.mp4 "}, {"update", true}},
       {"fetch", "http://127.0.0.1:9/clip.mp4", "--update"}},
  };
  for (const auto& c : cases) EXPECT_EQ(engine_line(c.command, c.args), c.expected) << c.command;
}

TEST_F(WithStandin, GuessKindAnswersTheEnginesObject) {
  Answer a = call("guess_kind", {{"paths", {video()}}});
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_TRUE(a.reply.json["guess"].is_string()) << a.reply.json;
  EXPECT_TRUE(a.reply.json.contains("family"));
  EXPECT_EQ(call("guess_kind", {{"paths", Json::array()}}).reply.json, nullptr);
}

TEST_F(Commands, RefusalsComeBeforeAnyEngineStarts) {
  fs::remove(engine());  // any engine start would fail with the missing-engine sentence
  settings(R"({"make_ahead":false})");
  const Json none = Json::array();
  struct Case {
    const char* command;
    Json args;
    std::string error;
  } cases[] = {
      {"run_pipeline", run_args("/v/a.mp4", {{"paths", {"-x"}}}),
       "\u201C-x\u201D isn't a file Tovu can open."},
      {"run_pipeline", run_args("/v/a.mp4", {{"paths", none}}),
       "Nothing to cut \u2014 no source was given."},
      {"run_pipeline", run_args("/v/a.mp4", {{"paths", {"/v/a.mp4"}}, {"premake", true}}),
       "Making ahead is switched off in Settings."},
      {"propose_moments",
       {{"paths", {"a.mp4"}}, {"count", 5}},
       "\u201Ca.mp4\u201D isn't a file Tovu can open."},
      {"propose_moments",
       {{"paths", none}, {"count", 5}},
       "Nothing to propose on \u2014 no source was given."},
      {"detect_people",
       {{"paths", none}, {"fromS", 0}},
       "Nothing to look through \u2014 no source was given."},
      {"prepare_media",
       {{"paths", none}, {"force", false}},
       "Nothing to prepare \u2014 no source was given."},
      {"prepare_media",
       {{"paths", {"/v/a.mp4", "proto:x"}}, {"force", false}},
       "\u201Cproto:x\u201D isn't a file Tovu can open."},
      {"fetch_link", {{"url", "HTTPS://example.com"}, {"update", false}}, kNotALink},
      {"guess_kind", {{"paths", {"rel.mp4"}}}, "\u201Crel.mp4\u201D isn't a file Tovu can open."},
      {"run_pipeline", run_args("/v/a.mp4", {{"paths", {"/v/a.mp4"}}}), kNoEngineText},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.command, c.args), c.error) << c.command;
  EXPECT_EQ(call("guess_kind", {{"paths", {"/v/a.mp4"}}}).reply.json, nullptr);
  EXPECT_NE(error("run_pipeline", run_args("/v/a.mp4", {{"look", {{"captions", 3}}}}))
                .find("can't use the value of \u201Clook\u201D"),
            std::string::npos);
}

// A job that makes things in a project's folder holds the folder first; with the database kept
// busy past the wait, the project cannot be told, and the job is not started unheld.
TEST_F(Commands, AStillIsNotRemadeUnheldWhileTheDatabaseIsBusy) {
  fs::remove(engine());  // an engine start would fail with the missing-engine sentence
  testing::TestDb data(work());
  int64_t still = data.add_still(data.add_run());
  data.exec("BEGIN EXCLUSIVE");
  // Held until the command has answered: it gives up on the database after its own wait.
  std::string answer = error("restill", {{"stillId", still}});
  data.exec("COMMIT");
  EXPECT_EQ(answer, kDatabaseBusy);
}

}  // namespace
}  // namespace tovu
