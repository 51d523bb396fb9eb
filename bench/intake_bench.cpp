// Intake costs measured side by side in one run: the file hash of a large sparse file against
// libsodium hashing the same bytes from memory, and probe_video against a bare ffprobe run on
// the same file. Prints ratios; a ratio near 1 means the app adds little of its own.
#include <sodium.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib/child_process.hpp"
#include "media/probe.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

template <class F>
double best_of(int rounds, F&& f) {
  double best = 1e300;
  for (int i = 0; i < rounds; ++i) {
    auto start = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

std::string read_range(const fs::path& file, uint64_t offset, uint64_t count) {
  std::string bytes(count, '\0');
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  return bytes;
}

}  // namespace

int main() {
  if (sodium_init() < 0) return 1;
  fs::path dir = fs::temp_directory_path() / ("tovu-intake-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);

  // A 4 GiB sparse file with marks at both ends: the hash reads only 16 MiB of it.
  const uint64_t size = 4ull << 30, part = 8ull << 20;
  fs::path big = dir / "big.mp4";
  {
    std::ofstream out(big, std::ios::binary);
    out << "head";
  }
  fs::resize_file(big, size);
  {
    std::fstream f(big, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(size - 4));
    f << "tail";
  }
  std::string input =
      std::to_string(size) + read_range(big, 0, part) + read_range(big, size - part, part);
  double hash_app = best_of(20, [&] { tovu::file_hash(big.string()); });
  double hash_lib = best_of(20, [&] {
    unsigned char out[16];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(input.data()),
                       input.size(), nullptr, 0);
  });

  fs::path video = dir / "talk.mp4";
  tovu::ChildSpec make;
  make.argv = {"ffmpeg",
               "-nostdin",
               "-y",
               "-v",
               "error",
               "-f",
               "lavfi",
               "-i",
               "testsrc2=size=640x360:rate=30:duration=10",
               "-f",
               "lavfi",
               "-i",
               "sine=duration=10",
               "-c:v",
               "libx264",
               "-preset",
               "ultrafast",
               "-c:a",
               "aac",
               "-shortest",
               video.string()};
  make.search_path = true;
  auto made = tovu::run_to_end(make);
  if (!made.status.success()) {
    std::fprintf(stderr, "ffmpeg could not make the test video: %s\n", made.err.c_str());
    return 1;
  }
  double probe_app = best_of(10, [&] { tovu::probe_with("ffprobe", video.string()); });
  tovu::ChildSpec bare;
  bare.argv = {"ffprobe", "-v",           "error",         "-print_format",
               "json",    "-show_format", "-show_streams", video.string()};
  bare.search_path = true;
  double probe_bare = best_of(10, [&] { tovu::run_to_end(bare); });

  std::printf(
      "file_hash of a 4 GiB sparse file: %.2f ms; libsodium over the same bytes: %.2f ms; "
      "ratio %.2f\n",
      hash_app * 1e3, hash_lib * 1e3, hash_app / hash_lib);
  std::printf("probe_video: %.2f ms; bare ffprobe: %.2f ms; ratio %.2f\n", probe_app * 1e3,
              probe_bare * 1e3, probe_app / probe_bare);
  fs::remove_all(dir);
  return 0;
}
