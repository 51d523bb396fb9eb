#include "shell/start_up_memory.hpp"

#include <sys/mman.h>

#include <array>
#include <charconv>
#include <filesystem>
#include <string>

#include "lib/files.hpp"

namespace tovu::shell {

namespace {

// Libraries the window calls only while it starts: zstd unpacks one script of Qt's own, libpng
// reads the window's icons, D-Bus asks the desktop for its colour scheme, and libsodium sets
// itself up for the odd random token.
constexpr std::array<std::string_view, 5> kStartOnlyLibraries = {
    "libzstd.so", "libpng16.so", "libQt6DBus.so", "libdbus-1.so", "libsodium.so"};

std::string_view next_field(std::string_view& line) {
  const size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    line = {};
    return {};
  }
  line.remove_prefix(start);
  const size_t end = line.find(' ');
  std::string_view field = line.substr(0, end);
  line.remove_prefix(end == std::string_view::npos ? line.size() : end);
  return field;
}

bool start_only_library(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') + 1);
  for (std::string_view library : kStartOnlyLibraries) {
    if (name.substr(0, library.size()) == library) return true;
  }
  return false;
}

}  // namespace

std::vector<CodeRange> start_up_code(std::string_view maps, std::string_view program) {
  std::vector<CodeRange> ranges;
  while (!maps.empty()) {
    const size_t newline = maps.find('\n');
    std::string_view line = maps.substr(0, newline);
    maps.remove_prefix(newline == std::string_view::npos ? maps.size() : newline + 1);

    const std::string_view span = next_field(line);
    const std::string_view perms = next_field(line);
    for (int skip = 0; skip < 3; ++skip) next_field(line);  // offset, device, inode
    const size_t path_at = line.find_first_not_of(' ');
    const std::string_view path = path_at == std::string_view::npos ? std::string_view{} : line.substr(path_at);
    if (perms != "r-xp" || path.empty() || (path != program && !start_only_library(path))) continue;

    const size_t dash = span.find('-');
    if (dash == std::string_view::npos) continue;
    CodeRange range;
    const auto* text = span.data();
    if (std::from_chars(text, text + dash, range.begin, 16).ec != std::errc{} ||
        std::from_chars(text + dash + 1, text + span.size(), range.end, 16).ec != std::errc{} ||
        range.end <= range.begin) {
      continue;
    }
    ranges.push_back(range);
  }
  return ranges;
}

void release_start_up_code() {
  std::error_code error;
  const std::string program = std::filesystem::read_symlink("/proc/self/exe", error).string();
  const auto maps = read_file_text("/proc/self/maps");
  if (error || !maps) return;
  for (const CodeRange& range : start_up_code(*maps, program)) {
    // Executable file mappings are never written, so dropping them loses nothing.
    ::madvise(reinterpret_cast<void*>(range.begin), range.end - range.begin, MADV_DONTNEED);
  }
}

}  // namespace tovu::shell
