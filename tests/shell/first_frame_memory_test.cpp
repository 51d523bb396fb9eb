#include "shell/first_frame_memory.hpp"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace tovu::shell {
namespace {

// Keeps the compiler from leaving out an allocation that is written but never read.
void keep(void* p) {
  asm volatile("" : : "r"(p) : "memory");
}

long resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * 4096;
}

long faults_of_this_thread() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// Page faults taken by allocating and painting one image of `bytes` on this thread.
long faults_to_paint(size_t bytes) {
  long before = faults_of_this_thread();
  auto* image = static_cast<char*>(std::malloc(bytes));
  std::memset(image, 0x7f, bytes);
  keep(image);
  long taken = faults_of_this_thread() - before;
  std::free(image);
  return taken;
}

TEST(FirstFrameMemory, TouchedForTheFirstFrameAndGivenBackOnceSettled) {
  const size_t image = 1440 * 900 * 4;
  const long pages = static_cast<long>(image / 4096);
  FirstFrameMemory::settle();
  EXPECT_GT(faults_to_paint(image), pages / 2);

  {
    FirstFrameMemory memory(3 * image);
    memory.release();
    EXPECT_TRUE(memory.touched());
    EXPECT_LT(faults_to_paint(image), pages / 10);
  }

  // Settled, the block's memory is no longer the process's.
  long resident = resident_bytes();
  FirstFrameMemory::settle();
  EXPECT_LT(resident_bytes(), resident - static_cast<long>(2 * image));
}

TEST(FirstFrameMemory, SizedForThreeWindowImagesWithinALimit) {
  EXPECT_EQ(first_frame_bytes(1440, 900, 1.0), 3u * 4 * 1440 * 900);
  EXPECT_EQ(first_frame_bytes(1440, 900, 2.0), 3u * 4 * 2880 * 1800);
  EXPECT_EQ(first_frame_bytes(100000, 100000, 3.0), 64u * 1024 * 1024);
  EXPECT_EQ(first_frame_bytes(0, -5, 1.0), 12u);
}

}  // namespace
}  // namespace tovu::shell
