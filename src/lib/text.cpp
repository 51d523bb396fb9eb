/*
 * Decodes, checks, trims and cuts UTF-8 text held as bytes. The functions that judge characters
 * step by the size next_char returns, which is at least 1 even for ill-formed bytes, so their
 * loops end on any input. Counting and cutting look at which bytes continue a sequence and need no
 * decoding. append_utf8 goes the other way, from code point to bytes.
 */
#include "lib/text.hpp"

#include <cstdlib>

namespace tovu {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool continues_sequence(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

Utf8Char next_char(std::string_view s, size_t pos) {
  const Utf8Char ill_formed{kReplacement, 1, false};
  auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) return {b0, 1, true};
  size_t len;
  char32_t cp, min;
  if ((b0 & 0xE0) == 0xC0) {
    // cp starts with the payload bits of the lead byte, and min is the smallest value that needs
    // this length. The bytes E2 82 AC take cp through 0x2, 0x82 and 0x20AC, the euro sign.
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return ill_formed;
  }
  // A sequence cut off by the end of the text is ill-formed; this test also keeps the loop below
  // inside the view.
  if (pos + len > s.size()) return ill_formed;
  for (size_t i = 1; i < len; ++i) {
    if (!continues_sequence(s[pos + i])) return ill_formed;
    cp = (cp << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3F);
  }
  // The bytes C1 81 would decode to 0x41, below the min of 0x80, so this overlong "A" is refused.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return ill_formed;
  return {cp, len, true};
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string trim(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    Utf8Char c = next_char(s, begin);
    if (!is_white_space(c.code_point)) break;
    begin += c.size;
  }
  // The end is sought forwards too, because characters are decoded from their first byte; end
  // stays just behind the last character that is not white space. Text of white space alone leaves
  // begin at the size and gives an empty string.
  size_t end = begin;
  for (size_t pos = begin; pos < s.size();) {
    Utf8Char c = next_char(s, pos);
    pos += c.size;
    if (!is_white_space(c.code_point)) end = pos;
  }
  return std::string(s.substr(begin, end - begin));
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_blank(std::string_view text) {
  return trim(text).empty();
}

bool is_valid_utf8(std::string_view s) {
  for (size_t pos = 0; pos < s.size();) {
    Utf8Char c = next_char(s, pos);
    if (!c.valid) return false;
    pos += c.size;
  }
  return true;
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  // Enough for well-formed text; each replaced byte becomes the three bytes of U+FFFD, so out may
  // still grow.
  out.reserve(s.size());
  for (size_t pos = 0; pos < s.size();) {
    Utf8Char c = next_char(s, pos);
    if (c.valid) {
      out.append(s.substr(pos, c.size));
    } else {
      append_utf8(out, kReplacement);
    }
    pos += c.size;
  }
  return out;
}

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

bool is_bidi_control(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
         c == 0x200F || c == 0x061C;
}

std::string one_line(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t pos = 0; pos < s.size();) {
    Utf8Char c = next_char(s, pos);
    if (c.valid && !is_control(c.code_point) && c.code_point != 0x2028 && c.code_point != 0x2029) {
      out.append(s.substr(pos, c.size));
    } else {
      append_utf8(out, kReplacement);
    }
    pos += c.size;
  }
  return out;
}

size_t char_count(std::string_view text) {
  size_t count = 0;
  for (char byte : text) count += !continues_sequence(byte);
  return count;
}

std::string first_chars(std::string_view text, size_t count) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (continues_sequence(text[i])) continue;
    // The cut falls where the character after the wanted ones begins: for 2 of "aéb" that is byte
    // 3, so both bytes of é are kept.
    if (seen++ == count) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

std::string last_chars(std::string_view text, size_t count) {
  size_t start = text.size();
  for (size_t taken = 0; taken < count && start > 0; ++taken) {
    // Steps back over continuing bytes to the one that starts the character, so each turn takes a
    // whole character.
    do {
      --start;
    } while (start > 0 && continues_sequence(text[start]));
  }
  return std::string(text.substr(start));
}

std::string utf8_prefix(std::string_view text, size_t max_bytes) {
  if (max_bytes >= text.size()) return std::string(text);
  // max_bytes is below size() here, so text[end] can be read. For "aé" and 2, byte 2 continues é,
  // so the cut moves back to 1 and gives "a".
  size_t end = max_bytes;
  while (end > 0 && continues_sequence(text[end])) --end;
  return std::string(text.substr(0, end));
}

std::string to_hex(const unsigned char* bytes, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out(size * 2, '0');
  for (size_t i = 0; i < size; ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 0x0F];
  }
  return out;
}

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  // Ill-formed text is reported like an unset variable.
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::string collapse_white_space(std::string_view text, size_t limit) {
  std::string out;
  std::string word;
  auto finish_word = [&] {
    if (word.empty()) return;
    if (!out.empty()) out += ' ';
    out += word;
    word.clear();
  };
  for (size_t i = 0; i < text.size();) {
    Utf8Char c = next_char(text, i);
    if (is_white_space(c.code_point)) {
      finish_word();
    } else {
      word += text.substr(i, c.size);
    }
    i += c.size;
  }
  finish_word();
  // Cut after joining, so the single spaces count towards the limit and the result can end in one.
  return first_chars(out, limit);
}

}  // namespace tovu
