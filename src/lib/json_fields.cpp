#include "lib/json_fields.hpp"

namespace tovu::json_fields {

std::string where(const JsonPath& at) {
  std::string text;
  for (const auto& token : at) {
    if (token[0] == '#') {
      text += "[" + token.substr(1) + "]";
    } else {
      if (!text.empty()) text += ".";
      text += token.substr(1);
    }
  }
  return text;
}

std::string leaf(const JsonPath& at) {
  for (auto it = at.rbegin(); it != at.rend(); ++it) {
    if ((*it)[0] == '.') return it->substr(1);
  }
  return "";
}

void misfit(const Json& value, const JsonPath& at, const std::string& expected) {
  std::string message = "invalid type: " + std::string(value.type_name()) + ", expected " + expected;
  if (!at.empty()) message += ", at " + where(at);
  throw RecordError(message, leaf(at), expected);
}

bool is_whole_in(const Json& v, int64_t min, uint64_t max) {
  if (v.is_number_unsigned()) return v.get<uint64_t>() <= max;
  if (v.is_number_integer()) {
    auto i = v.get<int64_t>();
    return i >= min && (i < 0 || static_cast<uint64_t>(i) <= max);
  }
  return false;
}

}  // namespace tovu::json_fields
