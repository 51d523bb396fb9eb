#pragma once
// Grants of local files to the interface's file protocol. The window fills in the real
// grant list; without a window nothing is served, so every grant is simply accepted. A grant is
// of the place its path leads to when it is made, reached as the window's grants reach it
// (shell/local_files.hpp): a link another account could have put is never followed.
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

namespace tovu {

class FileGrants {
 public:
  virtual ~FileGrants() = default;
  // Each returns the refusal's text, or nothing when granted.
  virtual std::optional<std::string> allow_tree(const std::filesystem::path& folder) = 0;
  virtual std::optional<std::string> allow_file(const std::filesystem::path& file) = 0;
  // Whether an existing file, named by its canonical path and found there with the status
  // `file` (as it was opened), is served: inside a granted folder's tree or granted itself.
  // Without a window nothing is served.
  virtual bool admits(const std::filesystem::path&, const struct stat& /*file*/) const {
    return false;
  }
};

class AcceptAllGrants : public FileGrants {
 public:
  std::optional<std::string> allow_tree(const std::filesystem::path&) override { return {}; }
  std::optional<std::string> allow_file(const std::filesystem::path&) override { return {}; }
};

// A file; a refusal is ignored without a message.
void grant_file_access(FileGrants& grants, const std::filesystem::path& file);
// A folder's whole tree; a refusal is written to stderr as
// "could not grant asset access to <path>: <error>".
void grant_folder_access(FileGrants& grants, const std::filesystem::path& folder);

}  // namespace tovu
