#include "naming/folder_name.hpp"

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

}  // namespace

std::optional<std::string> folder_safe_name(const std::string& name) {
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
  std::u32string points = code_points(text);
  if (points.size() > 120) points.resize(120);
  return utf8(points);
}

}  // namespace tovu
