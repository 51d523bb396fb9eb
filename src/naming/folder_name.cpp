#include "naming/folder_name.hpp"

#include <sys/statvfs.h>

#include <array>
#include <cstdint>

#include "lib/text.hpp"

namespace tovu {
namespace {

// Decodes the UTF-8 text into code points (ill-formed bytes become U+FFFD).
std::u32string code_points(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    Utf8Char c = next_char(text, i);
    out.push_back(c.code_point);
    i += c.size;
  }
  return out;
}

std::string utf8(const std::u32string& points) {
  std::string out;
  for (char32_t cp : points) append_utf8(out, cp);
  return out;
}

bool is_device_name(const std::string& text) {
  std::string base = text.substr(0, text.find('.'));
  for (char& c : base) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  static const std::array<const char*, 4> plain = {"CON", "PRN", "AUX", "NUL"};
  for (const char* name : plain) {
    if (base == name) return true;
  }
  if (base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0)) {
    return base[3] >= '1' && base[3] <= '9';
  }
  return false;
}

// The most digits of a number Tovu gives a name: longer runs of digits are the user's, and are
// cut with the rest of the name.
constexpr size_t kNumberDigits = 9;

// Where a number Tovu gave the name (" (12)") begins, after a stem that does not end in a
// space; the name's size when it has none. Matched from the end by hand: the name may be as
// long as whatever was pasted.
size_t number_at_end(const std::string& text) {
  if (text.size() < 5 || text.back() != ')') return text.size();
  size_t open = text.size() - 1;
  while (open > 0 && text[open - 1] >= '0' && text[open - 1] <= '9') --open;
  if (open == text.size() - 1 || text.size() - 1 - open > kNumberDigits || open < 3 ||
      text[open - 1] != '(' || text[open - 2] != ' ' ||
      text[open - 3] == ' ')
    return text.size();
  return open - 2;
}

}  // namespace

std::optional<std::string> folder_safe_name(const std::string& name, size_t max_bytes,
                                            const std::string& kept_end) {
  std::u32string kept;
  for (char32_t cp : code_points(name)) {
    if (cp < 32 || (cp >= 127 && cp <= 159)) continue;
    switch (cp) {
      case '<':
      case '>':
      case ':':
      case '"':
      case '/':
      case '\\':
      case '|':
      case '?':
      case '*':
        kept.push_back('-');
        break;
      default:
        kept.push_back(cp);
    }
  }
  std::string text = trim(utf8(kept));
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  text = trim(text);
  if (text.empty() || is_device_name(text)) return std::nullopt;
  // A number Tovu gave the name (" (2)") stays whole after it, with the end the caller adds:
  // only the stem before them is cut.
  std::string end = kept_end;
  const size_t number = number_at_end(text);
  const std::string stem = text.substr(0, number);
  end = text.substr(number) + end;
  std::u32string points = code_points(stem);
  if (points.size() > 120) points.resize(120);
  // Cut in bytes too, at a character's edge: the drive counts bytes.
  std::string cut;
  for (char32_t cp : points) {
    std::string one;
    append_utf8(one, cp);
    if (cut.size() + one.size() > max_bytes) break;
    cut += one;
  }
  while (!cut.empty() && (cut.back() == '.' || cut.back() == ' ')) cut.pop_back();
  if (cut.empty()) return std::nullopt;
  return cut + end;
}

size_t longest_name_bytes(int folder) {
  struct statvfs drive {};
  size_t longest = 255;
  if (::fstatvfs(folder, &drive) == 0 && drive.f_namemax > 0 && drive.f_namemax < longest)
    longest = drive.f_namemax;
  return longest;
}

size_t name_bytes_allowed(int folder) {
  const size_t longest = longest_name_bytes(folder);
  return longest > kNameRoom + 16 ? longest - kNameRoom : 16;
}

}  // namespace tovu
