#pragma once
// BLAKE2b with a 16-byte digest (libsodium's generichash with outlen 16) and the two
// identities built on it: the file hash of a source video and the identity of a reel; SHA-256
// and random codes in hexadecimal.
#include <sodium.h>

#include "lib/text.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovu {

class Blake2b16 {
 public:
  Blake2b16();
  void update(const void* data, size_t size);
  void update(std::string_view text) { update(text.data(), text.size()); }
  std::string hex_digest();

 private:
  crypto_generichash_state state_;
};

struct FileHashError {
  std::string text;
};

// The file hash: size text, first 8 MiB and, past 16 MiB, the last 8 MiB.
// Throws FileHashError with the operating system's words when the file cannot be read.
std::string hash_video_file(const std::filesystem::path& path);

// The reel identity of an ordered list of member file hashes.
std::string reel_identity(const std::vector<std::string>& hashes);

// SHA-256 over the bytes of the text, as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view text);

// `count` bytes from the operating system's random source as lower-case hexadecimal digits,
// first byte first; none when the random source cannot be used.
std::optional<std::string> random_hex(size_t count);

}  // namespace tovu
