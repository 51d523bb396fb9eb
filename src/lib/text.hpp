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
// The text with A to Z made a to z; every other byte as it was.
std::string ascii_lower(std::string_view text);
// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);
// Replaces each ill-formed UTF-8 sequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// A value as it may stand inside a sentence: one line of well-formed text. Each control
// character (line breaks, tabs, escapes), line or paragraph separator and ill-formed sequence
// becomes U+FFFD; everything else is kept as it is.
std::string one_line(std::string_view text);
// Lower-case hexadecimal digits of the bytes, high nibble first.
std::string to_hex(const unsigned char* bytes, size_t size);
// The value of an environment variable when it is set and valid UTF-8.
std::optional<std::string> env_text(const char* name);

// One character decoded from UTF-8 text.
struct Utf8Char {
  char32_t code_point = 0;  // U+FFFD for an ill-formed byte
  size_t size = 0;          // bytes it takes; 1 for an ill-formed byte
  bool valid = false;
};
// The character that starts at byte `pos` (which must be inside the text). Each byte of an
// ill-formed sequence reads as one U+FFFD, as utf8_lossy replaces it; overlong forms,
// surrogates and values past U+10FFFF are ill-formed.
Utf8Char next_char(std::string_view text, size_t pos);
// Appends the UTF-8 form of a code point; a surrogate or a value past U+10FFFF as U+FFFD.
void append_utf8(std::string& out, char32_t code_point);
// True for the characters of the Unicode White_Space property.
bool is_white_space(char32_t code_point);
// True for the control characters: U+0000 to U+001F and U+007F to U+009F.
bool is_control(char32_t code_point);
// True for the bidirectional formatting characters (embeddings, overrides, isolates and the
// directional marks), which can make a text read otherwise than it is written.
bool is_bidi_control(char32_t code_point);

// Counting and cutting by characters. A character begins at every byte that does not
// continue a sequence (every byte but 10xxxxxx), so a cut never splits a well-formed sequence
// and leaves the bytes of an ill-formed one as they are.
size_t char_count(std::string_view text);
// The words of the text (split at Unicode white space) joined by single spaces, then cut to
// its first `limit` characters.
std::string collapse_white_space(std::string_view text, size_t limit);
// The first `count` characters (the whole text when it has fewer).
std::string first_chars(std::string_view text, size_t count);
// The last `count` characters (the whole text when it has fewer).
std::string last_chars(std::string_view text, size_t count);
// The longest start of the text that has at most `max_bytes` bytes and ends where a
// character begins (or at the end of the text).
std::string utf8_prefix(std::string_view text, size_t max_bytes);

}  // namespace tovu
