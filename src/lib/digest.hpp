#pragma once
// BLAKE2b with a 16-byte digest (unkeyed, as b2sum -l 128 and libsodium's generichash with
// outlen 16 compute it) and the two identities built on it: the file hash of a source video
// and the identity of a reel; SHA-256 and random codes in hexadecimal.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/files.hpp"
#include "lib/text.hpp"

namespace tovu {

// Portable scalar code: on the processors this runs on it is faster than the vector forms
// of the libraries at hand, and it costs nothing to load.
class Blake2b16 {
 public:
  Blake2b16();
  void update(const void* data, size_t size);
  void update(std::string_view text) { update(text.data(), text.size()); }
  std::string hex_digest();

 private:
  void compress(const unsigned char* block, bool last);

  uint64_t h_[8];
  uint64_t counter_ = 0;
  unsigned char buffer_[128];
  size_t buffered_ = 0;
};

struct FileHashError {
  std::string text;
};

// The file hash: size text, first 8 MiB and, past 16 MiB, the last 8 MiB.
// Throws FileHashError with the operating system's words when the file cannot be read.
std::string hash_video_file(const std::filesystem::path& path);
// The same of a file already open, with the size it had when it was opened.
std::string hash_video_file(const OpenedFile& file);

// 1 to 64 ASCII hexadecimal digits, either case: the shape of a file hash as callers hand it.
bool is_file_hash(const std::string& text);

// The reel identity of an ordered list of member file hashes.
std::string reel_identity(const std::vector<std::string>& hashes);

// SHA-256 over the bytes of the text, as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view text);

// `count` bytes from the operating system's random source as lower-case hexadecimal digits,
// first byte first; none when the random source cannot be used.
std::optional<std::string> random_hex(size_t count);

}  // namespace tovu
