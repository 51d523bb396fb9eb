/*
 * Exercises how the working folder is chosen: TOVU_WORK_DIR first, then the text of
 * ~/.tovu/work-dir, then ~/.tovu itself. The tests change the environment or that pointer file
 * under the fixture's home and compare what resolve_work_dir() answers.
 */
#include <gtest/gtest.h>

#include "folders/work_dir.hpp"
#include "support/temp_env.hpp"

namespace tovu {
namespace {

using testing::TempEnvTest;
using testing::write_file;

class WorkDir : public TempEnvTest {};

TEST_F(WorkDir, VariableWinsWhenAbsoluteOnAPresentVolume) {
  EXPECT_EQ(resolve_work_dir(), work());
}

TEST_F(WorkDir, BadVariableGoesStraightToTheDefault) {
  // The pointer file names an absolute folder, so getting ~/.tovu below shows that a rejected
  // variable, even an empty one, does not fall through to the file.
  write_file(home() / ".tovu/work-dir", root().string() + "/elsewhere");
  for (const char* bad : {"", "relative/work", "/mnt/no-such-disk-here/work",
                          "/media/nobody/absent-disk/tovu"}) {
    env_.set("TOVU_WORK_DIR", bad);
    EXPECT_EQ(resolve_work_dir(), home() / ".tovu") << bad;
  }
}

TEST_F(WorkDir, PointerFileIsTrimmedAndNeedNotExist) {
  env_.unset("TOVU_WORK_DIR");
  write_file(home() / ".tovu/work-dir", "  " + root().string() + "/not-yet \r\n");
  EXPECT_EQ(resolve_work_dir(), root() / "not-yet");
  write_file(home() / ".tovu/work-dir", "relative/place");
  EXPECT_EQ(resolve_work_dir(), home() / ".tovu");
  write_file(home() / ".tovu/work-dir", "\xFF\xFE/bad");
  EXPECT_EQ(resolve_work_dir(), home() / ".tovu");
  // Blank text trims to nothing and counts as no choice.
  write_file(home() / ".tovu/work-dir", " \n ");
  EXPECT_EQ(resolve_work_dir(), home() / ".tovu");
}

TEST_F(WorkDir, NoHomeMeansARelativeDefault) {
  env_.unset("TOVU_WORK_DIR");
  env_.unset("HOME");
  EXPECT_EQ(home_dir(), std::filesystem::path());
  EXPECT_EQ(resolve_work_dir(), std::filesystem::path(".tovu"));
  EXPECT_FALSE(home_dir_any().has_value());
}

}  // namespace
}  // namespace tovu
