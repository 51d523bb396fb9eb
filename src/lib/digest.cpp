#include "lib/digest.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace tovu {
namespace {

constexpr uint64_t kPart = 8ull * 1024 * 1024;

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

void read_into(Blake2b16& hash, int fd, uint64_t offset, uint64_t count) {
  std::unique_ptr<unsigned char[]> buf(new unsigned char[1 << 20]);
  while (count > 0) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(count, 1 << 20));
    ssize_t got = ::pread(fd, buf.get(), want, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw FileHashError{std::strerror(errno)};
    }
    if (got == 0) throw FileHashError{"the file ended early"};
    hash.update(buf.get(), static_cast<size_t>(got));
    offset += static_cast<uint64_t>(got);
    count -= static_cast<uint64_t>(got);
  }
}

}  // namespace

Blake2b16::Blake2b16() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
  crypto_generichash_init(&state_, nullptr, 0, 16);
}

void Blake2b16::update(const void* data, size_t size) {
  crypto_generichash_update(&state_, static_cast<const unsigned char*>(data), size);
}

std::string Blake2b16::hex_digest() {
  unsigned char out[16];
  crypto_generichash_final(&state_, out, sizeof out);
  return to_hex(out, sizeof out);
}

std::string hash_video_file(const std::filesystem::path& path) {
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) throw FileHashError{std::strerror(errno)};
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) throw FileHashError{std::strerror(errno)};
  if (S_ISDIR(st.st_mode)) throw FileHashError{std::strerror(EISDIR)};
  auto size = static_cast<uint64_t>(st.st_size);
  Blake2b16 hash;
  hash.update(std::to_string(size));
  read_into(hash, file.fd, 0, std::min(size, kPart));
  if (size > 2 * kPart) read_into(hash, file.fd, size - kPart, kPart);
  return hash.hex_digest();
}

std::string reel_identity(const std::vector<std::string>& hashes) {
  Blake2b16 hash;
  hash.update(std::string_view("tovu-reel-1"));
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
  if (sodium_init() < 0) return std::nullopt;
  std::vector<unsigned char> bytes(count);
  randombytes_buf(bytes.data(), bytes.size());
  return to_hex(bytes.data(), bytes.size());
}

}  // namespace tovu
