#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovu {

// Removes every Unicode White_Space character from both ends of UTF-8 text.
std::string trim(std::string_view text);
// True when the text is blank after trim().
bool is_blank(std::string_view text);
// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);
// Replaces each ill-formed UTF-8 sequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// Lower-case hexadecimal digits of the bytes, high nibble first.
std::string to_hex(const unsigned char* bytes, size_t size);
// The value of an environment variable when it is set and valid UTF-8.
std::optional<std::string> env_text(const char* name);

}  // namespace tovu
