/*
 * Hashes byte streams with an incremental BLAKE2b and builds a video file's hash and a reel's
 * identity on it, beside small helpers for SHA-256, random digits and checking a hash's shape.
 * Blake2b16 collects input in buffer_, mixes each block into h_ through compress, and counts the
 * bytes mixed in counter_. Callers feed it with update as often as they like and call hex_digest
 * once at the end, because that call alters the state it reads. The file hash takes its bytes
 * through read_into, which either delivers the whole range asked for or throws FileHashError.
 */
#include "lib/digest.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>

#include "lib/files.hpp"

namespace tovu {
namespace {

constexpr uint64_t kPart = 8ull * 1024 * 1024;
// Small enough to stay in the processor's cache between the read and the hash.
constexpr size_t kReadBuffer = 128 * 1024;

constexpr uint64_t kIv[8] = {0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL,
                             0xa54ff53a5f1d36f1ULL, 0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL,
                             0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL};

// Row r gives the order in which round r takes the sixteen message words. Rows 10 and 11 repeat
// rows 0 and 1, so the round number indexes the table directly for all twelve rounds.
constexpr uint8_t kSigma[12][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
    {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
    {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
    {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
    {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
};

constexpr size_t kBlock = 128;
constexpr size_t kDigest = 16;

// n has to lie between 1 and 63: with 0 the second shift would be by 64 bits, which is undefined.
inline uint64_t rotr(uint64_t x, int n) {
  return (x >> n) | (x << (64 - n));
}

// Reads a little-endian word on either kind of machine. The copy is needed because p may point
// anywhere in a caller's data and need not be aligned.
inline uint64_t load64(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// Hashes exactly count bytes from offset on, or throws. A read may return less than asked, so the
// loop advances by what really came. pread leaves the descriptor's own position alone, and buf
// must hold kReadBuffer bytes.
void read_into(Blake2b16& hash, int fd, uint64_t offset, uint64_t count, unsigned char* buf) {
  while (count > 0) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(count, kReadBuffer));
    ssize_t got = ::pread(fd, buf, want, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw FileHashError{std::strerror(errno)};
    }
    // Zero bytes while some are still due means that the file is now shorter than its recorded
    // size. Throwing here keeps a shortened file from getting a hash.
    if (got == 0) throw FileHashError{"the file ended early"};
    hash.update(buf, static_cast<size_t>(got));
    offset += static_cast<uint64_t>(got);
    count -= static_cast<uint64_t>(got);
  }
}

}  // namespace

Blake2b16::Blake2b16() {
  std::copy(std::begin(kIv), std::end(kIv), h_);
  // Parameter block: digest length, no key, fan-out 1, depth 1.
  h_[0] ^= 0x01010000ULL ^ kDigest;
}

// The rounds are unrolled: the message indexes become constants and the state stays in
// registers.
void Blake2b16::compress(const unsigned char* block, bool last) {
  uint64_t m[16], v[16];
  for (int i = 0; i < 16; ++i) m[i] = load64(block + 8 * i);
  for (int i = 0; i < 8; ++i) {
    v[i] = h_[i];
    v[i + 8] = kIv[i];
  }
  // The counter must already include this block, so both update and hex_digest raise it before
  // they call compress.
  v[12] ^= counter_;  // inputs stay far below 2^64 bytes: the counter's high word is 0
  if (last) v[14] = ~v[14];
#define TOVU_B2_G(r, i, a, b, c, d)    \
  a = a + b + m[kSigma[r][2 * i]];     \
  d = rotr(d ^ a, 32);                 \
  c = c + d;                           \
  b = rotr(b ^ c, 24);                 \
  a = a + b + m[kSigma[r][2 * i + 1]]; \
  d = rotr(d ^ a, 16);                 \
  c = c + d;                           \
  b = rotr(b ^ c, 63);
#pragma GCC unroll 12
  for (int r = 0; r < 12; ++r) {
    // The first four steps mix the columns of the 4 by 4 state and the next four its diagonals.
    // Step i takes message words 2i and 2i+1 of the row, so each round uses all sixteen words
    // once.
    TOVU_B2_G(r, 0, v[0], v[4], v[8], v[12])
    TOVU_B2_G(r, 1, v[1], v[5], v[9], v[13])
    TOVU_B2_G(r, 2, v[2], v[6], v[10], v[14])
    TOVU_B2_G(r, 3, v[3], v[7], v[11], v[15])
    TOVU_B2_G(r, 4, v[0], v[5], v[10], v[15])
    TOVU_B2_G(r, 5, v[1], v[6], v[11], v[12])
    TOVU_B2_G(r, 6, v[2], v[7], v[8], v[13])
    TOVU_B2_G(r, 7, v[3], v[4], v[9], v[14])
  }
#undef TOVU_B2_G
  for (int i = 0; i < 8; ++i) h_[i] ^= v[i] ^ v[i + 8];
}

// Input may be cut up in any way without changing the digest. With an empty buffer, 300 bytes
// compress two blocks and leave 44 buffered, while exactly 128 bytes compress nothing and stay
// buffered whole.
void Blake2b16::update(const void* data, size_t size) {
  if (size == 0) return;
  auto in = static_cast<const unsigned char*>(data);
  // The last block is compressed by hex_digest, so a full block is kept back until more
  // input follows it.
  if (buffered_ > 0) {
    size_t take = std::min(size, kBlock - buffered_);
    std::memcpy(buffer_ + buffered_, in, take);
    buffered_ += take;
    in += take;
    size -= take;
    // Even if the buffer has just become full it waits here, since this may be the last block.
    if (size == 0) return;
    counter_ += kBlock;
    compress(buffer_, false);
    buffered_ = 0;
  }
  // Strictly greater, so that 1 to 128 bytes remain for the buffer. Whole blocks are compressed
  // straight from the input without being copied.
  while (size > kBlock) {
    counter_ += kBlock;
    compress(in, false);
    in += kBlock;
    size -= kBlock;
  }
  std::memcpy(buffer_, in, size);
  buffered_ = size;
}

std::string Blake2b16::hex_digest() {
  // Only real bytes are counted, not the zeros that fill up the block. With no input at all, one
  // block of zeros is compressed with a count of 0.
  counter_ += buffered_;
  std::memset(buffer_ + buffered_, 0, kBlock - buffered_);
  compress(buffer_, true);
  unsigned char out[kDigest];
  // Takes the bytes of each word lowest first, whatever the machine's byte order: byte 9 is h_[1]
  // shifted right by 8.
  for (size_t i = 0; i < kDigest; ++i)
    out[i] = static_cast<unsigned char>(h_[i / 8] >> (8 * (i % 8)));
  return to_hex(out, sizeof out);
}

std::string hash_video_file(const std::filesystem::path& path) {
  // Opening without waiting: a named pipe with no writer would otherwise hold this forever.
  std::error_code error;
  auto file = open_regular_file(path, error);
  if (!file) throw FileHashError{error.message()};
  return hash_video_file(*file);
}

std::string hash_video_file(const OpenedFile& file) {
  const uint64_t size = file.size;
  const int fd = file.fd.get();
  Blake2b16 hash;
  hash.update(std::to_string(size));
  // One buffer serves both parts.
  std::unique_ptr<unsigned char[]> buf(new unsigned char[kReadBuffer]);
  read_into(hash, fd, 0, std::min(size, kPart), buf.get());
  // A file of 20 MiB gives bytes 0 to 8 MiB and 12 to 20 MiB, and the middle has no influence. At
  // 16 MiB or less only the first part is read, so the two ranges never overlap.
  if (size > 2 * kPart) read_into(hash, fd, size - kPart, kPart, buf.get());
  return hash.hex_digest();
}

std::string reel_identity(const std::vector<std::string>& hashes) {
  Blake2b16 hash;
  hash.update(std::string_view("tovu-reel-1"));
  // A zero byte goes before each hash to mark where it starts; without it the lists {"ab", "c"}
  // and {"a", "bc"} would give the same identity. Order counts, and so does letter case, as the
  // texts are hashed as they stand.
  for (const auto& h : hashes) {
    const char zero = 0;
    hash.update(&zero, 1);
    hash.update(h);
  }
  return hash.hex_digest();
}

std::string sha256_hex(std::string_view text) {
  unsigned char out[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  return to_hex(out, sizeof out);
}

std::optional<std::string> random_hex(size_t count) {
  // sodium_init returns 1 when the library is already set up, so only a negative result is a
  // failure.
  if (sodium_init() < 0) return std::nullopt;
  std::vector<unsigned char> bytes(count);
  randombytes_buf(bytes.data(), bytes.size());
  return to_hex(bytes.data(), bytes.size());
}

bool is_file_hash(const std::string& text) {
  // Shorter and longer texts than the 32 digits of hex_digest pass too; this checks the shape, not
  // whether such a file exists.
  if (text.empty() || text.size() > 64) return false;
  for (char c : text) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

}  // namespace tovu
