#pragma once
// Running the built engine in a test: its own HOME, work and output folders, fixture videos
// made with lavfi on first use, and the engine's output split into progress lines and logs.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/json.hpp"
#include "lib/sqlite.hpp"
#include "support/temp_env.hpp"

namespace tovu::standin::testing {

namespace fs = std::filesystem;

struct EngineRun {
  int status = -1;
  std::string out, err;
  std::vector<Json> progress;     // the JSON lines with a stage, in order
  std::vector<std::string> logs;  // every other stdout line
  std::vector<std::string> stages() const;
  // The last line of a stage, or null.
  Json last(const std::string& stage) const;
};

// Runs the engine with these arguments (the subcommand first) in the current environment.
EngineRun run_engine(const std::vector<std::string>& args);

// A fixture video, made on first use: "talk.mp4" (20 s, loud from 6 to 8 s),
// "calm-then-busy.mp4" (10 s grey, then 10 s of pattern), "mute.mp4" (no sound),
// "fast.mp4" (60 fps), "rotated.mp4" (talk with a 90 degree rotation tag), "short.mp4" (6 s).
fs::path fixture(const std::string& name);

class EngineTest : public tovu::testing::TempEnvTest {
 protected:
  void SetUp() override;
  // tovu.db of the work folder, opened read-only.
  sql::Database db() const;
  // The first column of the first row, as text ("" when NULL or no row).
  std::string query(const std::string& sql) const;
  long long count(const std::string& sql) const;
  // A fonts folder of that name in the test's root holding a stand-in for the caption font,
  // named by TOVU_FONTS_DIR, so that words are burned in.
  void use_caption_font(const std::string& folder = "fonts");
};

}  // namespace tovu::standin::testing
