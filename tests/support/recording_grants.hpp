#pragma once
// File grants that remember what was granted, for tests of the commands and steps that grant.
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

#include "command/grants.hpp"

namespace tovu::testing {

class RecordingGrants : public FileGrants {
 public:
  std::optional<std::string> allow_tree(const std::filesystem::path& folder) override {
    std::lock_guard lock(mutex_);
    trees.insert(folder.string());
    return {};
  }
  std::optional<std::string> allow_file(const std::filesystem::path& file) override {
    std::lock_guard lock(mutex_);
    files.insert(file.string());
    return {};
  }
  std::set<std::string> trees, files;

 private:
  std::mutex mutex_;
};

}  // namespace tovu::testing
