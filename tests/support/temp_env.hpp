#pragma once
// Test fixtures: a temporary root with its own HOME, work folder and output folder, and
// scoped environment changes that are undone when the test ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tovu::testing {

namespace fs = std::filesystem;

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv();
  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);

 private:
  void remember(const std::string& name);
  std::map<std::string, std::optional<std::string>> saved_;
};

// A fresh temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// root/home as HOME, root/work as TOVU_WORK_DIR, root/out as TOVU_OUTPUT_DIR.
class TempEnvTest : public ::testing::Test {
 protected:
  void SetUp() override;
  fs::path root() const { return dir_.path(); }
  fs::path home() const { return dir_.path() / "home"; }
  fs::path work() const { return dir_.path() / "work"; }
  fs::path out() const { return dir_.path() / "out"; }
  ScopedEnv env_;

 private:
  TempDir dir_;
};

std::string read_file(const fs::path& path);
void write_file(const fs::path& path, const std::string& content);

// Runs a command line (argv, no shell) and collects its exit status and output.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};
RunResult run_process(const std::vector<std::string>& argv);

}  // namespace tovu::testing
