#include "naming/folder_name.hpp"

#include <array>
#include <cstdint>

#include "lib/text.hpp"

namespace tovu {
namespace {

// Decodes the UTF-8 text into code points (ill-formed bytes become U+FFFD).
std::u32string code_points(const std::string& text) {
  std::string clean = utf8_lossy(text);
  std::u32string out;
  for (size_t i = 0; i < clean.size();) {
    auto b0 = static_cast<unsigned char>(clean[i]);
    size_t len = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : 4;
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (size_t k = 1; k < len; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(clean[i + k]) & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::string utf8(const std::u32string& points) {
  std::string out;
  for (char32_t cp : points) {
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
