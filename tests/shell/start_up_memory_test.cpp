/*
 * Checks how executable ranges are picked out of a memory map listing, and that their pages can be
 * dropped from memory while the program still runs. The first test feeds a fixed listing to the
 * parser, so its addresses are known in advance. The second works on the live process: it finds
 * its own code range, brings in every page, releases them, counts what is resident and then calls
 * into that code again.
 */
#include "shell/start_up_memory.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/pagemap.hpp"
#include "support/temp_env.hpp"

namespace tovu::shell {
namespace {

TEST(StartUpCode, IsTheProgramsCodeAndThatOfLibrariesUsedOnlyAtStart) {
  const std::string maps =
      "5600a000-5600b000 r--p 00000000 fe:00 11 /opt/tovu/tovu-desktop-window\n"
      "5600b000-5600f000 r-xp 00001000 fe:00 11 /opt/tovu/tovu-desktop-window\n"
      "5600f000-56010000 r--p 00005000 fe:00 11 /opt/tovu/tovu-desktop-window\n"
      "56010000-56011000 rw-p 00006000 fe:00 11 /opt/tovu/tovu-desktop-window\n"
      "7f0000000000-7f0000021000 rw-p 00000000 00:00 0 \n"
      "7f1000000000-7f1000090000 r-xp 00005000 fe:00 42 /usr/lib/x86_64-linux-gnu/libzstd.so.1.5.4\n"
      "7f1000090000-7f10000a0000 r--p 000a6000 fe:00 42 /usr/lib/x86_64-linux-gnu/libzstd.so.1.5.4\n"
      "7f2000000000-7f2000400000 r-xp 00000000 fe:00 43 /usr/lib/x86_64-linux-gnu/libQt6Core.so.6.4.2\n"
      // Another program by the same name elsewhere, and a name with spaces in it.
      "7f3000000000-7f3000001000 r-xp 00000000 fe:00 44 /tmp/tovu-desktop-window\n"
      "7f4000000000-7f4000002000 r-xp 00000000 fe:00 45 /home/a b/tovu-desktop-window\n"
      "7ffc00000000-7ffc00001000 r-xp 00000000 00:00 0 [vdso]\n"
      "garbage\n"
      "zz-yy r-xp 0 0 0 /opt/tovu/tovu-desktop-window\n";
  // Of the program's four mappings only the r-xp one counts, 5600b000 to 5600f000. libzstd's
  // executable part is taken too, while Qt6Core's is not, and the two malformed lines add nothing.
  auto ranges = start_up_code(maps, "/opt/tovu/tovu-desktop-window");
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0].begin, 0x5600b000u);
  EXPECT_EQ(ranges[0].end, 0x5600f000u);
  EXPECT_EQ(ranges[1].begin, 0x7f1000000000u);
  EXPECT_EQ(ranges[1].end, 0x7f1000090000u);

  // The path has a space, so it must be matched whole, not cut at the blank. libzstd still comes
  // first because ranges keep the listing's order.
  ranges = start_up_code(maps, "/home/a b/tovu-desktop-window");
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[1].begin, 0x7f4000000000u);
  EXPECT_TRUE(start_up_code("", "/x").size() == 0);
}

__attribute__((noinline)) int twice(int x) {
  volatile int kept = x;
  return kept * 2;
}

TEST(StartUpCode, LeavesMemoryWhenReleasedAndRunsAgainAfter) {
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  CodeRange code;
  for (const CodeRange& range : start_up_code(testing::read_file("/proc/self/maps"), program)) {
    const auto at = reinterpret_cast<uintptr_t>(&twice);
    if (range.begin <= at && at < range.end) code = range;
  }
  ASSERT_GT(code.end, code.begin);
  const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const size_t pages = (code.end - code.begin) / page;

  // Every page in memory, as if all of it had run.
  volatile unsigned char sum = 0;
  // One byte read per page is enough to fault it in; the volatile sum keeps the loop from being
  // optimised away.
  for (uintptr_t p = code.begin; p < code.end; p += page) sum = sum + *reinterpret_cast<const unsigned char*>(p);
  // Without this full baseline, the later drop below half could pass with nothing released.
  ASSERT_EQ(testing::resident_pages(code.begin, code.end), pages);

  release_start_up_code();
  const size_t after = testing::resident_pages(code.begin, code.end);
  // Only what ran since is back: this test's own code, each page with its neighbours (the
  // system maps code in blocks of 64 KiB).
  EXPECT_LT(after, pages / 2);
  EXPECT_EQ(twice(21), 42);
}

}  // namespace
}  // namespace tovu::shell
