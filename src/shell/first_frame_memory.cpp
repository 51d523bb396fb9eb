/*
 * Allocates a block, writes it on a second thread so its pages are resident early, and frees it on
 * release.
 */
#include "shell/first_frame_memory.hpp"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tovu::shell {

namespace {
constexpr int kSteadyThreshold = 128 * 1024;
}

FirstFrameMemory::FirstFrameMemory(size_t bytes) : bytes_(bytes) {
  ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(bytes_ + (1 << 20)));
  ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * bytes_ + (1 << 20)));
  block_ = std::malloc(bytes_);
  if (block_ == nullptr) {
    // Without a block no thread runs, so nothing else would turn touched() true.
    touched_ = true;
    return;
  }
  toucher_ = std::thread([this] {
    std::memset(block_, 0, bytes_);
    touched_ = true;
  });
}

FirstFrameMemory::~FirstFrameMemory() {
  release();
}

bool FirstFrameMemory::touched() const {
  return touched_;
}

void FirstFrameMemory::release() {
  // Joined first because the thread may still be writing the block; a second call does nothing.
  if (toucher_.joinable()) toucher_.join();
  std::free(block_);
  block_ = nullptr;
}

void FirstFrameMemory::settle() {
  ::mallopt(M_MMAP_THRESHOLD, kSteadyThreshold);
  ::mallopt(M_TRIM_THRESHOLD, kSteadyThreshold);
  ::malloc_trim(0);
}

size_t first_frame_bytes(int width, int height, double pixel_ratio) {
  // The ratio counts twice: 1440 by 900 at 2.0 is 5,184,000 pixels, or 62,208,000 bytes, just
  // under the 64 MiB cap.
  double pixels = std::max(width, 1) * pixel_ratio * std::max(height, 1) * pixel_ratio;
  return static_cast<size_t>(3 * 4 * std::min(pixels, 64.0 * 1024 * 1024 / 12));
}

}  // namespace tovu::shell
