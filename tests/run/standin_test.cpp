// The runner with the project's stand-in engine, found the way a developer's run finds it.
#include <gtest/gtest.h>

#include <future>

#include "support/engine_fixture.hpp"
#include "support/processes.hpp"
#include "lib/child_process.hpp"

namespace tovu {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class StandIn : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    fs::remove(engine());  // the stand-in, not the shell fake
    env_.set("UV_PROJECT_ENVIRONMENT", TOVU_STANDIN_DIR);
    video_ = root() / "clip.mp4";
    ChildSpec ffmpeg;
    // Four seconds of test picture and tone, enough for the 3s that process_args asks for.
    ffmpeg.argv = {"ffmpeg",    "-nostdin", "-v",      "error",
                   "-f",        "lavfi",    "-i",      "testsrc2=size=160x120:rate=10:duration=4",
                   "-f",        "lavfi",    "-i",      "sine=f=220:duration=4",
                   "-shortest", "-pix_fmt", "yuv420p", video_.string()};
    ffmpeg.search_path = true;
    auto made = run_to_end(ffmpeg);
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its clip.
    ASSERT_EQ(made.status.code, 0) << made.err;
  }
  std::vector<std::string> process_args() {
    return {"process",  video_.string(), "--project-folder", "--no-draft", "--duration", "3s",
            "--prefer", "auto",          "--stills",         "1"};
  }
  fs::path video_;
};

TEST_F(StandIn, ARunReportsProgressAndSucceeds) {
  RunOutcome outcome = run_engine(EngineJob{app_, sink_, process_args()});
  EXPECT_EQ(to_compact(write_record(outcome)), R"({"ok":true,"code":0,"detail":null})");
  auto events = sink_->events();
  ASSERT_FALSE(events.empty());
  // rfind with position 0 tests only the start of the text, so the rest of the last event may
  // vary.
  EXPECT_EQ(events.back().rfind("tovu://progress {\"stage\":\"done\"", 0), 0u) << events.back();
}

TEST_F(StandIn, CancelStopsTheEngineAndEverythingItStarted) {
  env_.set("TOVU_STANDIN_HANG", "process@analyse");
  // run_engine returns only when the run is over, so it needs its own thread while this one
  // watches and cancels.
  auto outcome = std::async(std::launch::async, [&] {
    return run_engine(EngineJob{app_, sink_, process_args()});
  });
  // Wait for the engine to say it holds.
  bool holding = false;
  // Waits up to 15 seconds, 1500 rounds of 10 ms, so that the cancel meets an engine that is
  // already at work.
  for (int i = 0; i < 1500 && !holding; ++i) {
    for (const auto& event : sink_->events()) holding |= event.find("hanging") != std::string::npos;
    if (!holding) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(holding);
  EXPECT_TRUE(app_.run_state->cancel());
  EXPECT_EQ(outcome.get().detail, "cancelled");
  bool left = true;
  // Processes may take a moment to vanish after the outcome arrives, so this allows about 2
  // seconds. They are recognised by the test's own folder in their command.
  for (int i = 0; i < 200 && left; ++i) {
    left = testing::process_naming(root());
    if (left) std::this_thread::sleep_for(10ms);
  }
  EXPECT_FALSE(left);
}

}  // namespace
}  // namespace tovu
