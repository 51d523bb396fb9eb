#include "lib/digest.hpp"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <numeric>

#include "support/temp_env.hpp"

namespace tovu {
namespace {

using testing::run_process;

// The file hash is BLAKE2b-128 over the size text, the head and (past 16 MiB) the tail;
// b2sum -l 128 over the same bytes must agree.
std::string expected_hash(const std::filesystem::path& file, uint64_t size,
                          const std::filesystem::path& scratch) {
  const uint64_t part = 8ull << 20;
  std::string script = "{ printf '%s' " + std::to_string(size) + "; head -c " +
                       std::to_string(std::min(size, part)) + " '" + file.string() + "'; ";
  if (size > 2 * part) script += "tail -c " + std::to_string(part) + " '" + file.string() + "'; ";
  script += "} | b2sum -l 128 | cut -d' ' -f1";
  auto r = run_process({"sh", "-c", script});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out.substr(0, 32);
}

TEST(FileHash, MatchesB2sumAcrossTheSizeBoundaries) {
  testing::TempDir dir;
  const uint64_t mib = 1ull << 20;
  for (uint64_t size : {uint64_t{0}, uint64_t{5}, 8 * mib, 16 * mib, 16 * mib + 1, 40 * mib + 7}) {
    auto file = dir.path() / ("f" + std::to_string(size));
    {
      std::ofstream out(file, std::ios::binary);
      // A few distinct bytes at the edges make head, middle and tail differ.
      std::string marks = "head-" + std::to_string(size);
      out.write(marks.data(), static_cast<std::streamsize>(std::min<uint64_t>(size, marks.size())));
    }
    ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(size)), 0);
    if (size > 32) {
      std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(static_cast<std::streamoff>(size - 4));
      f.write("tail", 4);
    }
    EXPECT_EQ(hash_video_file(file), expected_hash(file, size, dir.path())) << size;
  }
}

// However the input is cut into updates, the digest is libsodium's over the whole: lengths
// around the block size, and pieces that end exactly on a block's edge.
TEST(Blake2b16, AgreesWithLibsodiumHoweverTheInputIsSplit) {
  ASSERT_GE(sodium_init(), 0);
  std::string data(1000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + 7);
  const std::vector<std::vector<size_t>> splits = {
      {},
      {0},
      {1},
      {127},
      {128},
      {129},
      {256},
      {257},
      {1000},
      {128, 0, 128},
      {64, 64},
      {127, 1, 128},
      {1, 255, 1},
      {300, 0, 300, 400},
      {128, 128, 128, 129},
  };
  for (const auto& pieces : splits) {
    size_t total = std::accumulate(pieces.begin(), pieces.end(), size_t{0});
    Blake2b16 ours;
    size_t at = 0;
    for (size_t n : pieces) {
      ours.update(data.data() + at, n);
      at += n;
    }
    unsigned char theirs[16];
    crypto_generichash(theirs, sizeof theirs, reinterpret_cast<const unsigned char*>(data.data()),
                       total, nullptr, 0);
    EXPECT_EQ(ours.hex_digest(), to_hex(theirs, sizeof theirs)) << "total " << total;
  }
}

TEST(FileHash, UnreadableFileGivesTheSystemWords) {
  testing::TempDir dir;
  auto pipe = dir.path() / "pipe.mp4";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // A named pipe with no writer is refused at once rather than waited on.
  for (const auto& [path, text] : std::vector<std::pair<std::filesystem::path, std::string>>{
           {"/no/such/file.mp4", "No such file or directory"},
           {dir.path(), "Is a directory"},
           {pipe, "Not a regular file"}}) {
    try {
      hash_video_file(path);
      ADD_FAILURE() << path;
    } catch (const FileHashError& e) {
      EXPECT_EQ(e.text, text) << path;
    }
  }
}

TEST(ReelIdentity, TagThenZeroSeparatedHashes) {
  auto r = run_process(
      {"sh", "-c", "printf 'tovu-reel-1\\000aa\\000BB' | b2sum -l 128 | cut -d' ' -f1"});
  EXPECT_EQ(reel_identity({"aa", "BB"}), r.out.substr(0, 32));
  auto tag = run_process({"sh", "-c", "printf 'tovu-reel-1' | b2sum -l 128 | cut -d' ' -f1"});
  EXPECT_EQ(reel_identity({}), tag.out.substr(0, 32));
  EXPECT_NE(reel_identity({"aa", "bb"}), reel_identity({"bb", "aa"}));
}

TEST(FileHashShape, HexDigitsUpToSixtyFour) {
  EXPECT_TRUE(is_file_hash("ABCDEF0123"));
  EXPECT_TRUE(is_file_hash(std::string(64, 'a')));
  EXPECT_TRUE(is_file_hash("0"));
  for (std::string bad : {std::string(), std::string(65, 'a'), std::string("0x12"),
                          std::string("ab cd"), std::string("ab\xC3\xA9")}) {
    EXPECT_FALSE(is_file_hash(bad)) << bad;
  }
}

}  // namespace
}  // namespace tovu
