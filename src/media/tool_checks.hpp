#pragma once
// Which program files passed their -version check, remembered by the file's identity in a
// small file under the cache folder: a program is checked once, and again only when its
// file changes, is replaced, or another file comes first on PATH.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tovu {

// A program file as it stands on disk; any difference means another program.
struct ProgramFile {
  std::string path;
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  static void fields(auto& self, auto&& field) {
    field("path", self.path);
    field("device", self.device);
    field("inode", self.inode);
    field("size", self.size);
    field("modified_ns", self.modified_ns);
    field("changed_ns", self.changed_ns);
  }
  bool operator==(const ProgramFile&) const = default;
};

// The file that starting `program` runs: a path as it stands (made absolute), a bare name
// through this process's PATH as the system's program search finds it; none when there is
// no such executable file.
std::optional<ProgramFile> program_file(const std::filesystem::path& program);

class ToolChecks {
 public:
  using Check = std::function<std::optional<std::string>(const std::filesystem::path&)>;

  // `settled`: a file changed less than this long ago is checked every time, since a second
  // change within the file system's clock tick could leave its stamps as they were.
  explicit ToolChecks(std::filesystem::path store,
                      std::chrono::milliseconds settled = std::chrono::seconds(2));

  // Whether the program works: yes at once when its file passed before and is unchanged,
  // else the check runs now; a pass is remembered, a failure never is.
  bool works(const std::filesystem::path& program, const Check& check);

 private:
  std::vector<ProgramFile> read_store() const;
  void remember(const ProgramFile& file);

  std::filesystem::path store_;
  std::chrono::milliseconds settled_;
  std::mutex mutex_;
  bool loaded_ = false;
  std::vector<ProgramFile> passed_;
};

// This user's checks: tool-checks.json in app.tovu.desktop under the XDG cache home.
ToolChecks& tool_checks();

}  // namespace tovu
