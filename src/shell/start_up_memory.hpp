#pragma once
// Code that runs only while the window starts: once the page has settled, its pages leave the
// window's memory. They are clean pages of files (the program's own code, laid out with its
// start-up first, and libraries used only at start), so whatever runs again is read back in
// from the files, which the system most likely still holds in its cache.
#include <cstdint>
#include <string_view>
#include <vector>

namespace tovu::shell {

struct CodeRange {
  uintptr_t begin = 0;
  uintptr_t end = 0;
};

// The executable mappings of `maps` (the text of /proc/<pid>/maps) that belong to the
// program at `program` or to a library used only at start.
std::vector<CodeRange> start_up_code(std::string_view maps, std::string_view program);

// Drops those mappings of this process from its memory.
void release_start_up_code();

}  // namespace tovu::shell
