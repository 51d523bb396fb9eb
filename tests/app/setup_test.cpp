#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <future>
#include <set>

#include "app/startup.hpp"
#include "folders/app_db.hpp"
#include "command/app.hpp"
#include "lib/sqlite.hpp"
#include "naming/rename_journal.hpp"
#include "support/fuse_mount.hpp"
#include "support/processes.hpp"
#include "support/recording_grants.hpp"
#include "support/temp_env.hpp"

namespace tovu {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

using testing::RecordingGrants;

class SetupStep : public testing::TempEnvTest {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    app_.grants = grants_;
  }
  App app_;
  std::shared_ptr<RecordingGrants> grants_ = std::make_shared<RecordingGrants>();
};

TEST_F(SetupStep, GrantsTheOwnFoldersAndTheLogoPictures) {
  fs::create_directories(root() / "logos");
  write_file(root() / "logos" / "style.png", "png");
  write_file(root() / "logos" / "kit.webp", "webp");
  write_file(root() / "logos" / "notes.txt", "text");
  write_file(work() / "settings.json", Json({
      {"clip_style", {{"logo", (root() / "logos" / "style.png").string()}}},
      {"brand_kits", {{{"id", "a"}, {"name", "A"}, {"logo", (root() / "logos" / "kit.webp").string()}},
                      {{"id", "b"}, {"name", "B"}, {"logo", (root() / "logos" / "notes.txt").string()}},
                      {{"id", "c"}, {"name", "C"}, {"logo", (root() / "logos" / "gone.png").string()}},
                      {{"id", "d"}, {"name", "D"}, {"logo", ""}}}}}).dump());
  ASSERT_EQ(run_setup_step(app_).wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(grants_->trees, (std::set<std::string>{out().string(), (work() / "media").string()}));
  EXPECT_EQ(grants_->files, (std::set<std::string>{(root() / "logos" / "style.png").string(),
                                                   (root() / "logos" / "kit.webp").string()}));
}

TEST_F(SetupStep, AnOutputFolderThatIsNotItsOwnIsNotGranted) {
  env_.set("TOVU_OUTPUT_DIR", home().string());
  write_file(work() / "settings.json", "{ not json");
  ASSERT_EQ(run_setup_step(app_).wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(grants_->trees, (std::set<std::string>{(work() / "media").string()}));
  EXPECT_TRUE(grants_->files.empty());
}

// An output folder on a drive that has stopped answering never holds up the window's start:
// the setup step ends, the media folder is granted at once, and the output folder once the
// drive answers again.
TEST_F(SetupStep, AnOutputDriveThatStopsAnsweringHoldsUpNothing) {
  std::string why;
  auto drive = testing::StoppableDrive::mount(root() / "nas-disk", root() / "nas", why);
  if (!drive) GTEST_SKIP() << why;
  env_.set("TOVU_OUTPUT_DIR", (root() / "nas" / "Tovu").string());
  drive->stop();
  auto setup = std::async(std::launch::async, [&] { return run_setup_step(app_); });
  const bool ended = setup.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  // Read while the drive is still stopped: the output folder's grant is not on its way yet.
  const bool media_granted = ended && grants_->trees.count((work() / "media").string()) == 1;
  drive->resume();
  ASSERT_TRUE(ended) << "the setup step waited for the drive";
  EXPECT_TRUE(media_granted);
  ASSERT_EQ(setup.get().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(grants_->trees.count((root() / "nas" / "Tovu").string()), 1u);
}

// A rename killed on a drive that has since stopped answering never holds up the start: it
// goes on while the rename's journal waits for the drive, and the rename is finished once the
// drive answers.
TEST_F(SetupStep, AnInterruptedRenameOnADriveThatStopsAnsweringHoldsUpNothing) {
  std::string why;
  auto drive =
      testing::StoppableDrive::mount(root() / "nas-disk", root() / "nas", why, /*uncached=*/true);
  if (!drive) GTEST_SKIP() << why;
  const fs::path output = root() / "nas" / "Tovu";
  fs::create_directories(output / "Trip");
  const std::string hash = "0123456789abcdef0123456789abcdef";
  ASSERT_EQ(write_rename_journal(
                {hash, {{(output / "Trip").string(), (output / "Beach").string()}}, {}, {}}),
            std::nullopt);
  drive->stop();
  auto start = std::async(std::launch::async, [] { prepare_process_environment(); });
  const bool ended = start.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  drive->resume();
  ASSERT_TRUE(ended) << "the start waited for the drive";
  std::string error;
  // Taken once the settling has let it go.
  ASSERT_TRUE(lock_project_renames(hash, true, error)) << error;
  EXPECT_TRUE(fs::is_directory(output / "Beach"));
  EXPECT_FALSE(fs::exists(output / "Trip"));
  EXPECT_FALSE(fs::exists(work() / "renames" / (hash + ".json")));
}

// A clips write killed partway leaves its temporary file; the window's start removes it.
TEST_F(SetupStep, RemovesTheClipsFilesOfKilledWriters) {
  const std::string dead = std::to_string(testing::ended_process_id());
  const std::string hash = "0123456789abcdef0123456789abcdef";
  const std::vector<fs::path> leftovers = {
      work() / "clips" / (hash + ".json.editing-" + dead),
      work() / "clips" / "deleted" / (hash + ".json.editing-" + dead),
  };
  const fs::path running = work() / "clips" / (hash + ".json.editing-" + std::to_string(::getpid()));
  for (const auto& path : leftovers) write_file(path, "{\"clips\"");
  write_file(running, "{\"clips\"");
  run_setup_step(app_);
  for (const auto& path : leftovers) EXPECT_FALSE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::exists(running));
}

TEST_F(SetupStep, HoldsSchemaNeedsEveryColumn) {
  fs::create_directories(work());
  std::string path = (work() / "tovu.db").string();
  sql::Database db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  auto has_holds = [&] { return EngineDb(sql::Database(path, SQLITE_OPEN_READWRITE)).has_holds(); };
  db.exec("CREATE TABLE runs (id INTEGER PRIMARY KEY, joins TEXT, rendered_joins TEXT)");
  EXPECT_FALSE(has_holds());
  db.exec("ALTER TABLE runs ADD COLUMN rendered_holds TEXT");
  db.exec("CREATE TABLE holds (id INTEGER PRIMARY KEY, segment_id INTEGER, run_id INTEGER, "
          "file_hash TEXT, seeds TEXT, t0_ms INTEGER, fps REAL, track TEXT, framing TEXT, "
          "status TEXT, quality TEXT, detail TEXT)");
  EXPECT_FALSE(has_holds());
  db.exec("ALTER TABLE holds ADD COLUMN current INTEGER");
  EXPECT_TRUE(has_holds());
  // With a database that has holds, the setup step still goes through.
  run_setup_step(app_);
  EXPECT_EQ(grants_->trees.count((work() / "media").string()), 1u);
}

}  // namespace
}  // namespace tovu
