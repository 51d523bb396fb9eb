#pragma once
// Typed records read from and written to JSON by one field table each. A record lists its
// fields once, in the order they are written:
//
//   struct Strip {
//     std::string path;
//     uint32_t columns = 0;
//     std::optional<std::string> peaks;
//     static void fields(auto& self, auto&& field) {
//       field("path", self.path);
//       field("columns", self.columns);
//       field("peaks", self.peaks);
//     }
//   };
//
// and that table drives reading (read_record), checking and writing (write_record). Command
// arguments are records too (see command/declare.hpp).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "lib/json.hpp"

namespace tovu {

// Where a JSON value sits in its document: one token per level, "." + key inside an object,
// "#" + index inside an array.
using JsonPath = std::vector<std::string>;
// The keys that occurred more than once in an object, by the path of that object. Parsed
// JSON keeps only the last of repeated keys, so a parser that sees them reports them here.
using RepeatedKeys = std::set<std::pair<JsonPath, std::string>>;

// A value that does not fit its record. `field` is the key of the offending field (empty
// when the value in a record's place is not an object), `expected` what it must be (empty
// for a repeated key).
struct RecordError : std::runtime_error {
  RecordError(std::string message, std::string field, std::string expected)
      : std::runtime_error(std::move(message)),
        field(std::move(field)),
        expected(std::move(expected)) {}
  std::string field;
  std::string expected;
};

// How a record treats keys that are left out or null.
enum class JsonRules {
  // Stored files: a key left out keeps the field's default; null fits only an optional
  // field; keys are read in document order.
  Stored,
  // A key is needed unless its field is optional or marked may_omit; null is a value that
  // fits only an optional field; keys are read in field order.
  Strict,
  // Command arguments: as Strict, but null counts as left out.
  Arguments,
};

// How a record stands in JSON: as an object by key, or (also) as an array of its fields in
// table order, the short form some stored files use.
enum class JsonForm { Object, Array, ObjectOrArray };

// Marks a field that may be left out although its member is not std::optional: it then
// keeps its default.
struct MayOmit {};
inline constexpr MayOmit may_omit{};
// Marks a field whose null does not count as left out where the rules would take it so
// (command arguments): given, it must be a value of its type.
struct NullRefused {};
inline constexpr NullRefused null_refused{};
// Marks an optional field that is written only when it is set, where the record's other unset
// optionals are written as null (kSkipUnset leaves out every unset optional of a record).
struct OmitUnset {};
inline constexpr OmitUnset omit_unset{};
// Marks the Json member that keeps the keys of an object its other fields do not name: read
// into it as an object, written back after the named fields. Such a record is open: it passes
// on what another program wrote beside the keys it knows.
struct OtherKeys {};
inline constexpr OtherKeys other_keys{};

namespace json_fields {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};
template <class T>
struct is_record_list : std::false_type {};
template <class T>
struct is_map : std::false_type {};
template <class T>
struct is_map<std::map<std::string, T>> : std::true_type {};

// Any type with a field table.
struct FieldProbe {
  template <class... Rest>
  void operator()(const char*, Rest&&...) const {}
};
template <class R>
concept Record = requires(R& r) {
  R::fields(r, FieldProbe{});
};

template <Record R>
struct is_record_list<std::vector<R>> : std::true_type {};

// Whether a field's marks (the types of the arguments after its member) hold Mark.
template <class Mark, class... Marks>
inline constexpr bool has_mark = (std::is_same_v<std::remove_cvref_t<Marks>, Mark> || ...);
// Whether a field of type F with these marks may be left out: an optional, or marked MayOmit.
template <class F, class... Marks>
inline constexpr bool omittable_v =
    is_optional<std::remove_cvref_t<F>>::value || has_mark<MayOmit, Marks...>;
// Whether null, where a command's arguments hold the field, counts as the key left out.
template <class... Marks>
inline constexpr bool null_is_absent_v = !has_mark<NullRefused, Marks...>;
// Whether a field of record R, of type F with these marks, is left out when unset.
template <class R, class F, class... Marks>
inline constexpr bool skips_unset_v = is_optional<std::remove_cvref_t<F>>::value && (requires {
                                        R::kSkipUnset;
                                      } || has_mark<OmitUnset, Marks...>);
// Whether a field with these marks keeps the keys the others do not name.
template <class... Marks>
inline constexpr bool keeps_other_keys_v = has_mark<OtherKeys, Marks...>;

template <class R>
constexpr JsonForm form_of() {
  if constexpr (requires { R::kForm; }) {
    return R::kForm;
  } else {
    return JsonForm::Object;
  }
}

template <class R>
constexpr JsonRules rules_of() {
  if constexpr (requires { R::kRules; }) {
    return R::kRules;
  } else {
    return JsonRules::Stored;
  }
}

// What a value must be, as the end of a sentence ("it must be ...").
template <class T>
std::string expected();

template <class T>
std::string list_of() {
  if constexpr (std::is_same_v<T, std::string>) {
    return "a list of texts";
  } else if constexpr (Record<T>) {
    if constexpr (requires { T::kListName; }) {
      return T::kListName;
    } else {
      return "a list of objects";
    }
  } else {
    std::string one = expected<T>();
    if (one.rfind("a ", 0) == 0) one = one.substr(2);
    // "whole number from 0 to 255" -> "whole numbers from 0 to 255"
    auto at = one.find("number");
    if (at != std::string::npos) one.insert(at + 6, "s");
    return "a list of " + one;
  }
}

template <class T>
std::string expected() {
  if constexpr (std::is_same_v<T, std::string>) {
    return "text";
  } else if constexpr (std::is_same_v<T, bool>) {
    return "true or false";
  } else if constexpr (std::is_same_v<T, double>) {
    return "a number";
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return "a whole number";
  } else if constexpr (std::is_integral_v<T>) {
    return "a whole number from " + std::to_string(std::numeric_limits<T>::min()) + " to " +
           std::to_string(std::numeric_limits<T>::max());
  } else if constexpr (is_optional<T>::value) {
    using V = typename T::value_type;
    if constexpr (std::is_same_v<V, bool>) {
      return "true, false or null";
    } else {
      return expected<V>() + " or null";
    }
  } else if constexpr (is_vector<T>::value) {
    return list_of<typename T::value_type>();
  } else if constexpr (is_map<T>::value) {
    return "an object";
  } else if constexpr (Record<T>) {
    if constexpr (requires { T::kName; }) {
      return T::kName;
    } else {
      return "an object";
    }
  } else {
    static_assert(std::is_same_v<T, Json>, "no JSON reading for this type");
    return "any value";
  }
}

// The path as people read it: "clip_style.hook", "brand_kits[1].name".
std::string where(const JsonPath& at);
// The key of the innermost object member on the path, or empty.
std::string leaf(const JsonPath& at);
// What a reader says of a key that an object at `at` names twice.
std::string repeated_key_text(const JsonPath& at, const std::string& key);
[[noreturn]] void misfit(const Json& value, const JsonPath& at, const std::string& expected);
// A whole number in [min, max]; doubles never fit.
bool is_whole_in(const Json& v, int64_t min, uint64_t max);

}  // namespace json_fields

// How deep objects and arrays may nest in JSON that Tovu reads. Deeper documents are refused
// while they are parsed, before anything copies them (copies and comparisons recurse).
inline constexpr size_t kMaxJsonDepth = 64;

// JSON text parsed as the ordinary parser does (a repeated key keeps its last value), with
// every repeated key noted by the path of its object, for the readers to refuse.
struct ParsedJson {
  bool ok = false;
  Json root;
  RepeatedKeys repeated;
  // When not ok, what is wrong in Tovu's words, as the end of a sentence: "ill-formed UTF-8
  // at byte 3", "it ends before the JSON is complete", "it is nested more than 64 levels deep".
  std::string error;
  bool too_deep = false;  // refused for its depth
  bool has_nul = false;   // some key or text holds a NUL character
};
ParsedJson parse_json(std::string_view text);

// Reads JSON values into typed members. Unknown keys are skipped; a value that does not fit
// throws RecordError with its path.
class JsonReader {
 public:
  explicit JsonReader(const RepeatedKeys& repeated = no_repeats()) : repeated_(repeated) {}

  template <class T>
  void read(const Json& v, const JsonPath& at, T& out) const {
    using namespace json_fields;
    if constexpr (std::is_same_v<T, Json>) {
      out = v;
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (!v.is_string()) misfit(v, at, expected<T>());
      out = v.get<std::string>();
    } else if constexpr (std::is_same_v<T, bool>) {
      if (!v.is_boolean()) misfit(v, at, expected<T>());
      out = v.get<bool>();
    } else if constexpr (std::is_same_v<T, double>) {
      if (!v.is_number()) misfit(v, at, expected<T>());
      out = v.get<double>();
    } else if constexpr (std::is_integral_v<T>) {
      if (!is_whole_in(v, std::numeric_limits<T>::min(),
                       static_cast<uint64_t>(std::numeric_limits<T>::max()))) {
        misfit(v, at, expected<T>());
      }
      out = v.get<T>();
    } else if constexpr (is_optional<T>::value) {
      if (v.is_null()) {
        out.reset();
        return;
      }
      using V = typename T::value_type;
      V inner{};
      if constexpr (std::is_arithmetic_v<V> || std::is_same_v<V, std::string>) {
        // A scalar that does not fit says it could also have been null.
        try {
          read(v, at, inner);
        } catch (const RecordError&) {
          misfit(v, at, expected<T>());
        }
      } else {
        read(v, at, inner);
      }
      out = std::move(inner);
    } else if constexpr (is_vector<T>::value) {
      if (!v.is_array()) misfit(v, at, expected<T>());
      out.clear();
      out.reserve(v.size());
      for (size_t i = 0; i < v.size(); ++i) {
        JsonPath element = at;
        element.push_back("#" + std::to_string(i));
        typename T::value_type item{};  // a local: std::vector<bool> hands out no references
        read(v[i], element, item);
        out.push_back(std::move(item));
      }
    } else if constexpr (is_map<T>::value) {
      // A map keeps the later of two entries with the same key, as the parsed object did.
      if (!v.is_object()) misfit(v, at, expected<T>());
      out.clear();
      for (const auto& [key, value] : v.items()) {
        JsonPath entry = at;
        entry.push_back("." + key);
        read(value, entry, out[key]);
      }
    } else {
      static_assert(Record<T>, "no JSON reading for this type");
      out = record<T>(v, at);
    }
  }

  // One record; `start` gives the values of keys left out.
  template <json_fields::Record R>
  R record(const Json& v, const JsonPath& at = {}, R start = R{},
           JsonRules rules = json_fields::rules_of<R>()) const {
    using namespace json_fields;
    constexpr JsonForm form = form_of<R>();
    if (v.is_array() && form != JsonForm::Object)
      return positional<R>(v, at, std::move(start), rules);
    if (!v.is_object() || form == JsonForm::Array) misfit(v, at, expected<R>());
    R out = std::move(start);
    read_other_keys(v, out);
    if (rules == JsonRules::Stored) {
      for (const auto& [key, value] : v.items()) {
        bool known = false;
        R::fields(out, [&](const char* name, auto& field, auto&&... marks) {
          if constexpr (keeps_other_keys_v<decltype(marks)...>) return;
          if (known || key != name) return;
          known = true;
          if (repeated_.count({at, key})) throw repeated_error(at, key);
          read(value, child(at, key), field);
        });
      }
      return out;
    }
    R::fields(out, [&](const char* name, auto& field, auto&&... marks) {
      using F = std::remove_reference_t<decltype(field)>;
      if constexpr (keeps_other_keys_v<decltype(marks)...>) return;
      constexpr bool omittable = omittable_v<F, decltype(marks)...>;
      constexpr bool null_is_absent = null_is_absent_v<decltype(marks)...>;
      auto it = v.find(name);
      bool absent =
          it == v.end() || (rules == JsonRules::Arguments && null_is_absent && it->is_null());
      if (absent) {
        if (!omittable) throw RecordError(needs_text(name), name, expected<F>());
        return;
      }
      if (repeated_.count({at, name})) throw repeated_error(at, name);
      read(*it, child(at, name), field);
    });
    return out;
  }

  // The sentence a missing needed key gives in a record read on its own.
  static std::string needs_text(const std::string& key) { return "missing field `" + key + "`"; }

 private:
  // The keys of the object that no field of R names, into the field that keeps them, if any.
  template <class R>
  static void read_other_keys(const Json& v, R& out) {
    using namespace json_fields;
    Json* rest = nullptr;
    R::fields(out, [&](const char*, auto& field, auto&&... marks) {
      if constexpr (keeps_other_keys_v<decltype(marks)...>) {
        static_assert(std::is_same_v<std::remove_cvref_t<decltype(field)>, Json>,
                      "other keys are kept in a Json member");
        rest = &field;
      }
    });
    if (!rest) return;  // a closed record: nothing more is read
    std::vector<std::string_view> named;
    R::fields(out, [&](const char* name, auto&, auto&&... marks) {
      if constexpr (!keeps_other_keys_v<decltype(marks)...>) named.emplace_back(name);
    });
    *rest = Json::object();
    for (const auto& [key, value] : v.items()) {
      if (std::find(named.begin(), named.end(), key) == named.end()) (*rest)[key] = value;
    }
  }

  // A record in its array form: element i is the i-th field; more elements than fields do
  // not fit.
  template <class R>
  R positional(const Json& v, const JsonPath& at, R out, JsonRules rules) const {
    using namespace json_fields;
    size_t index = 0;
    R::fields(out, [&](const char* name, auto& field, auto&&... marks) {
      using F = std::remove_reference_t<decltype(field)>;
      constexpr bool omittable = omittable_v<F, decltype(marks)...>;
      size_t i = index++;
      if (i >= v.size()) {
        if (!omittable && rules != JsonRules::Stored) {
          throw RecordError(needs_text(name), name, expected<F>());
        }
        return;
      }
      JsonPath element = at;
      element.push_back("#" + std::to_string(i));
      read(v[i], element, field);
    });
    if (v.size() > index) misfit(v, at, expected<R>());
    return out;
  }

  static RecordError repeated_error(const JsonPath& at, const std::string& key) {
    return RecordError(json_fields::repeated_key_text(at, key), key, "");
  }
  static const RepeatedKeys& no_repeats() {
    static const RepeatedKeys none;
    return none;
  }
  static JsonPath child(const JsonPath& at, const std::string& key) {
    JsonPath inner = at;
    inner.push_back("." + key);
    return inner;
  }
  const RepeatedKeys& repeated_;
};

// A record from a value, by the record's own rules.
template <json_fields::Record R>
R read_record(const Json& value, const RepeatedKeys& repeated = {}, const JsonPath& at = {}) {
  return JsonReader(repeated).record<R>(value, at);
}

// A record from a value, or none when anything in it does not fit.
template <json_fields::Record R>
std::optional<R> try_read_record(const Json& value) {
  try {
    return JsonReader().record<R>(value);
  } catch (const RecordError&) {
    return std::nullopt;
  }
}

// A value from JSON text that a user or another program may have written (a stored file, a
// database column), or none when the text is not JSON or the value does not fit; a key it
// reads that the text names twice does not fit.
template <class T>
std::optional<T> read_json_text(std::string_view text) {
  ParsedJson parsed = parse_json(text);
  if (!parsed.ok) return std::nullopt;
  try {
    T out{};
    JsonReader(parsed.repeated).read(parsed.root, {}, out);
    return out;
  } catch (const RecordError&) {
    return std::nullopt;
  }
}

// Free JSON from such text, or none when it is not JSON or any object in it names a key
// twice: the parsed value would hold only the last of the two, and pass it on as the whole.
inline std::optional<Json> read_free_json_text(std::string_view text) {
  ParsedJson parsed = parse_json(text);
  if (!parsed.ok || !parsed.repeated.empty()) return std::nullopt;
  return std::move(parsed.root);
}

// ---- writing ----

template <class T>
Json write_json(const T& v);

template <json_fields::Record R>
Json write_record(const R& r) {
  if constexpr (json_fields::form_of<R>() == JsonForm::Array) {
    Json out = Json::array();
    R::fields(r,
              [&](const char*, const auto& field, auto&&...) { out.push_back(write_json(field)); });
    return out;
  }
  Json out = Json::object();
  const Json* rest = nullptr;
  R::fields(r, [&](const char* name, const auto& field, auto&&... marks) {
    using F = std::remove_cvref_t<decltype(field)>;
    if constexpr (json_fields::keeps_other_keys_v<decltype(marks)...>) {
      rest = &field;
      return;
    } else {
      if constexpr (json_fields::skips_unset_v<R, F, decltype(marks)...>) {
        if (!field) return;
      }
      out[name] = write_json(field);
    }
  });
  if (rest && rest->is_object()) {
    for (const auto& [key, value] : rest->items()) {
      if (!out.contains(key)) out[key] = value;
    }
  }
  return out;
}

// Every field in table order (a record with kSkipUnset leaves out its unset optionals, a field
// marked omit_unset its own), then the keys a field marked other_keys kept; an
// unset optional and a non-finite number are written as null.
template <class T>
Json write_json(const T& v) {
  using namespace json_fields;
  if constexpr (std::is_same_v<T, double>) {
    if (!std::isfinite(v)) return nullptr;
    return v;
  } else if constexpr (is_optional<T>::value) {
    if (!v) return nullptr;
    return write_json(*v);
  } else if constexpr (is_vector<T>::value) {
    Json out = Json::array();
    for (const auto& e : v) out.push_back(write_json(e));
    return out;
  } else if constexpr (is_map<T>::value) {
    Json out = Json::object();
    for (const auto& [key, value] : v) out[key] = write_json(value);
    return out;
  } else if constexpr (Record<T>) {
    return write_record(v);
  } else {
    return Json(v);
  }
}

}  // namespace tovu
