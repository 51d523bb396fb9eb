/*
 * Makes small test videos by running ffmpeg, and computes a file hash with command-line tools,
 * separately from any C++ hashing code.
 */
#include "support/video_fixtures.hpp"

#include <gtest/gtest.h>

#include "support/temp_env.hpp"

namespace tovu::testing {

void make_media(const std::filesystem::path& out, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-y", "-v", "error"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(out.string());
  auto r = run_process(argv);
  // A fatal assertion returns from this function only; the caller's code goes on.
  ASSERT_EQ(r.status, 0) << r.err;
}

void make_plain_video(const std::filesystem::path& out) {
  make_media(out, {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1", "-c:v",
                   "libx264", "-preset", "ultrafast"});
}

std::string b2sum_file_hash(const std::filesystem::path& file) {
  const uint64_t part = 8ull << 20;
  uint64_t size = std::filesystem::file_size(file);
  std::string script = "{ printf '%s' " + std::to_string(size) + "; head -c " +
                       std::to_string(std::min(size, part)) + " \"$1\"; ";
  // A 20 MiB file adds its last 8 MiB; a 10 MiB one is hashed by size and first 8 MiB alone.
  if (size > 2 * part) script += "tail -c " + std::to_string(part) + " \"$1\"; ";
  script += "} | b2sum -l 128";
  auto r = run_process({"sh", "-c", script, "sh", file.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  // 128 bits are 32 hex digits; the cut drops the file name b2sum prints after them.
  return r.out.substr(0, 32);
}

}  // namespace tovu::testing
