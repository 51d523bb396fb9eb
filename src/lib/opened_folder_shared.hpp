#pragma once
// What the pieces of the opened-folder helpers share: the flags each folder on a walk is
// opened with, and an errno as an error code.
#include <fcntl.h>

#include <system_error>

namespace tovu {

constexpr int kWalkFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

inline std::error_code system_error(int number) {
  return std::error_code(number, std::system_category());
}

}  // namespace tovu
