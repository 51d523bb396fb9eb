#pragma once
// Argument records that many commands share.
#include <string>
#include <vector>

namespace tovu {

struct PathArgs {
  std::string path;
  static void fields(auto& self, auto&& field) { field("path", self.path); }
};

struct PathsArgs {
  std::vector<std::string> paths;
  static void fields(auto& self, auto&& field) { field("paths", self.paths); }
};

struct FileHashArgs {
  std::string file_hash;
  static void fields(auto& self, auto&& field) { field("fileHash", self.file_hash); }
};

// One span of one video: its file hash and the start and end in seconds.
struct SpanArgs {
  std::string file_hash;
  double start_s = 0;
  double end_s = 0;
  static void fields(auto& self, auto&& field) {
    field("fileHash", self.file_hash);
    field("startS", self.start_s);
    field("endS", self.end_s);
  }
};

}  // namespace tovu
