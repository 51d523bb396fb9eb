// The file hash of a video as a whole command: prints hash_video_file of the one path given.
// bench/run.mjs compares it with b2sum -l 128 over the same bytes.
#include <cstdio>

#include "lib/digest.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("Usage: tovu-file-hash <file>\n", stderr);
    return 2;
  }
  try {
    std::printf("%s\n", tovu::hash_video_file(argv[1]).c_str());
  } catch (const tovu::FileHashError& e) {
    std::fprintf(stderr, "cannot read %s: %s\n", argv[1], e.text.c_str());
    return 1;
  }
  return 0;
}
