#pragma once
// Which pages of this process are in its memory, from the present bit of each page's entry in
// /proc/self/pagemap.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace tovu::testing {

// How many of the whole pages between `begin` and `end` are in memory.
inline size_t resident_pages(uintptr_t begin, uintptr_t end) {
  const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t first = (begin + page - 1) / page, last = end / page;
  int fd = ::open("/proc/self/pagemap", O_RDONLY);
  if (fd < 0) return SIZE_MAX;
  size_t resident = 0;
  for (uintptr_t p = first; p < last; ++p) {
    uint64_t entry = 0;
    if (::pread(fd, &entry, sizeof entry, static_cast<off_t>(p * sizeof entry)) != sizeof entry) {
      resident = SIZE_MAX;
      break;
    }
    resident += entry >> 63;
  }
  ::close(fd);
  return resident;
}

}  // namespace tovu::testing
