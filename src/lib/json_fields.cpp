/*
 * Parses JSON text in one pass of parser callbacks, with a stack of the open containers showing
 * where the next value belongs. Repeated keys are noted during that pass because the finished tree
 * no longer shows them. parse_json hands over the tree with these notes, and its root may be half
 * built when ok is false. The path helpers then turn the same kind of path into the messages and
 * RecordErrors that readers give.
 */
#include "lib/json_fields.hpp"

#include <set>

namespace tovu {

namespace {

// Builds the document like the ordinary parser does (a repeated key keeps its last value)
// and notes every repeated key with the path of its object, which the record readers refuse.
class RepeatAwareBuilder : public nlohmann::json_sax<Json> {
 public:
  Json root;
  RepeatedKeys repeated;
  std::string error;

  bool too_deep = false;
  bool has_nul = false;

  bool null() override { return put(nullptr); }
  bool boolean(bool v) override { return put(v); }
  bool number_integer(number_integer_t v) override { return put(v); }
  bool number_unsigned(number_unsigned_t v) override { return put(v); }
  bool number_float(number_float_t v, const string_t&) override { return put(v); }
  bool string(string_t& v) override {
    note_nul(v);
    return put(v);
  }
  bool binary(binary_t& v) override { return put(Json::binary(v)); }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& k) override {
    note_nul(k);
    Frame& top = stack_.back();
    // For {"a":1,"a":2} the second insert fails, so "a" is noted under the empty path of the root;
    // parsing goes on and the value becomes 2.
    if (!top.seen.insert(k).second) repeated.insert({top.path, k});
    top.key = k;
    return true;
  }

  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& e) override {
    // The parser's own text names its internals; say what is wrong in our words instead.
    std::string what = e.what();
    std::string at = " at byte " + std::to_string(position);
    // These tests match the library's own wording, so a message they do not recognise ends as
    // "unexpected text".
    if (what.find("end of input") != std::string::npos) {
      error = "it ends before the JSON is complete";
    } else if (what.find("UTF-8") != std::string::npos) {
      error = "ill-formed UTF-8" + at;
    } else if (what.find("surrogate") != std::string::npos) {
      error = "half of a UTF-16 surrogate pair" + at;
    } else if (what.find("control character") != std::string::npos) {
      error = "a control character that is not escaped" + at;
    } else {
      error = "unexpected text" + at;
    }
    return false;
  }

 private:
  struct Frame {
    // Points into the tree under root. It stays valid because only the innermost open container
    // grows, so no container that is still open gets moved.
    Json* value;
    JsonPath path;
    std::set<std::string> seen;
    std::string key;
  };

  // Places a value in the open container (or as the root); returns where it now lives.
  Json* place(Json v, JsonPath& path) {
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    Frame& top = stack_.back();
    path = top.path;
    if (top.value->is_object()) {
      path.push_back("." + top.key);
      // A repeated key finds its existing slot, so it keeps its first position but takes the later
      // value.
      Json& slot = (*top.value)[top.key];
      slot = std::move(v);
      return &slot;
    }
    // The size before the push is the new element's index: the third element gets "#2".
    path.push_back("#" + std::to_string(top.value->size()));
    top.value->push_back(std::move(v));
    return &top.value->back();
  }

  bool put(Json v) {
    JsonPath ignored;
    place(std::move(v), ignored);
    return true;
  }

  bool open(Json container) {
    // Checked before placing: with 64 containers open, the 65th is refused. The error is set here
    // because stopping from a callback does not lead to parse_error.
    if (stack_.size() >= kMaxJsonDepth) {
      too_deep = true;
      error = "it is nested more than " + std::to_string(kMaxJsonDepth) + " levels deep";
      return false;
    }
    JsonPath path;
    Json* where = place(std::move(container), path);
    stack_.push_back(Frame{where, std::move(path), {}, {}});
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }

  void note_nul(const string_t& text) {
    if (text.find('\0') != string_t::npos) has_nul = true;
  }

  std::vector<Frame> stack_;
};

}  // namespace

ParsedJson parse_json(std::string_view text) {
  RepeatAwareBuilder builder;
  ParsedJson parsed;
  // Strict parsing also refuses text left over after the first complete value.
  parsed.ok = Json::sax_parse(text.begin(), text.end(), &builder,
                              nlohmann::detail::input_format_t::json, /*strict=*/true);
  parsed.root = std::move(builder.root);
  parsed.repeated = std::move(builder.repeated);
  parsed.error = std::move(builder.error);
  parsed.too_deep = builder.too_deep;
  parsed.has_nul = builder.has_nul;
  if (!parsed.ok && parsed.error.empty()) parsed.error = "it is not JSON";
  return parsed;
}

namespace json_fields {

// The first character of a token picks its form: "#2" then ".a" gives "[2].a", with a dot only
// between parts.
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

std::string repeated_key_text(const JsonPath& at, const std::string& key) {
  return "duplicate field `" + key + "`" + (at.empty() ? "" : " in " + where(at));
}

// Searches from the end and passes over indexes, so ".tags" then "#3" gives "tags".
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
  // Tested first because is_number_integer also holds for unsigned values, and those above the
  // int64_t range would not survive the signed read below. min is not compared, so it must be zero
  // or less.
  if (v.is_number_unsigned()) return v.get<uint64_t>() <= max;
  if (v.is_number_integer()) {
    auto i = v.get<int64_t>();
    // A negative number skips the cast, which would make -1 huge. With the range -128 to 127, -5
    // fits and -129 fails on min.
    return i >= min && (i < 0 || static_cast<uint64_t>(i) <= max);
  }
  return false;
}

}  // namespace json_fields
}  // namespace tovu
