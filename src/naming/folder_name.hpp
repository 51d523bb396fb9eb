#pragma once
// The folder name a project name becomes: at most 120 characters and `max_bytes` bytes (cut at
// a character's edge), none of < > : " / \ | ? *,
// no control characters, not empty, and not a device name of the other platform (CON, NUL,
// COM1...), so that the folders stay portable. Shared by the engine, which makes project
// folders, and by renaming, which moves them.
#include <cstddef>
#include <optional>
#include <string>

namespace tovu {

// What every name Tovu makes leaves free of the drive's longest name: a job's partial file
// (".tovu-partial-<pid>-<random>-") or claim (".tovu-partial-claim-") around it, a number
// (" (12)") and the longest ending ("_still12.jpg", " 12:34.mp4").
inline constexpr size_t kNameRoom = 64;
// The longest name a drive allows where it does not say, less that room.
inline constexpr size_t kNameBytes = 255 - kNameRoom;

// Only the stem is cut: a number Tovu gave the name (" (2)") and `kept_end`, the end the caller
// adds (a clip's time), follow it whole, in the room above.
std::optional<std::string> folder_safe_name(const std::string& name,
                                            size_t max_bytes = kNameBytes,
                                            const std::string& kept_end = {});

// The longest name, in bytes, the drive of the opened folder allows (255 where it does not say).
size_t longest_name_bytes(int folder);

// The bytes a name Tovu makes in the opened folder may have: what its drive allows (255
// where it does not say) less the room above.
size_t name_bytes_allowed(int folder);

}  // namespace tovu
