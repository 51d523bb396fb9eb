/*
 * Keeps a file's device, inode, size and time of last change as JSON, and later judges a file's
 * status against it. Both directions share mtime_ns, so the times compare to the nanosecond.
 */
#include "lib/written_file.hpp"

#include <cstdint>
#include <optional>

#include "lib/opened_folder.hpp"

namespace tovu {
namespace {

int64_t mtime_ns(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

Json written_json(const struct stat& status) {
  return {{"device", static_cast<uint64_t>(status.st_dev)},
          {"inode", static_cast<uint64_t>(status.st_ino)},
          {"size", static_cast<int64_t>(status.st_size)},
          {"mtime_ns", mtime_ns(status)}};
}

// Size and time must match first. Then the same device needs the same inode, unless
// owners_set_by_mount holds for the folder, while another device passes whatever its inode.
bool still_written(const Json& written, const struct stat& status, int folder) {
  auto number = [&](const char* key) -> std::optional<uint64_t> {
    if (!written.is_object() || !written.contains(key) || !written[key].is_number_integer())
      return std::nullopt;
    // Signed values are cast as the status is below, so a time before 1970 still compares equal.
    return written[key].is_number_unsigned() ? written[key].get<uint64_t>()
                                             : static_cast<uint64_t>(written[key].get<int64_t>());
  };
  const auto device = number("device"), inode = number("inode"), size = number("size"),
             mtime = number("mtime_ns");
  if (!device || !inode || !size || !mtime) return false;
  if (*size != static_cast<uint64_t>(status.st_size) ||
      *mtime != static_cast<uint64_t>(mtime_ns(status)))
    return false;
  return (*device == static_cast<uint64_t>(status.st_dev) &&
          *inode == static_cast<uint64_t>(status.st_ino)) ||
         *device != static_cast<uint64_t>(status.st_dev) || owners_set_by_mount(folder);
}

}  // namespace tovu
