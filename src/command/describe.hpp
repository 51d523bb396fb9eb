#pragma once
// What a command takes and answers, described as JSON from the same field tables that read
// its arguments and write its answer. The interface's types are made from these
// descriptions (contract/commands.json), so a key or a type that differs fails its build.
//
// A type is an object with its "type": "string", "boolean", "number", "integer" (with "min"
// and "max" when narrower than 64 bits), "any", "null", "list" and "map" (with "of"),
// "tuple" (a record stored as the array of its fields, with "of": the fields' types) and
// "record" (with "fields": key -> type), and "bytes" (an answer sent as raw bytes, which the
// page receives as an ArrayBuffer). "nullable": true marks a type that may also be null;
// in a record, "optional": true a key that may be left out, and "open": true on the record
// that it may carry further keys of any type (what another program wrote, passed on).
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "lib/json.hpp"
#include "lib/json_fields.hpp"

namespace tovu {

// An answer of raw bytes rather than JSON, for a command that streams a file.
struct RawBytes {
  std::vector<uint8_t> bytes;
};

}  // namespace tovu

namespace tovu::describe {

// Arguments are read (the page's values must fit); answers are written (the page reads what
// the record writes).
enum class Side { Read, Written };

template <class T>
Json type_of(Side side);

template <json_fields::Record R>
Json record_of(Side side, JsonRules rules) {
  using namespace json_fields;
  if constexpr (form_of<R>() == JsonForm::Array) {
    Json of = Json::array();
    R sample{};
    R::fields(sample, [&](const char*, auto& field, auto&&...) {
      of.push_back(type_of<std::remove_cvref_t<decltype(field)>>(side));
    });
    return Json{{"type", "tuple"}, {"of", std::move(of)}};
  } else {
    Json fields = Json::object();
    bool open = false;
    R sample{};
    R::fields(sample, [&](const char* key, auto& field, auto&&... marks) {
      using F = std::remove_cvref_t<decltype(field)>;
      if constexpr (keeps_other_keys_v<decltype(marks)...>) {
        open = true;
        return;
      }
      Json type = type_of<F>(side);
      bool optional = false;
      if (side == Side::Written) {
        // Every field is written; an unset optional that the record skips is left out.
        if constexpr (skips_unset_v<R, F, decltype(marks)...>) {
          type.erase("nullable");
          optional = true;
        }
      } else if (rules == JsonRules::Stored) {
        optional = true;  // a key left out keeps its default
      } else {
        optional = omittable_v<F, decltype(marks)...>;
        // Command arguments take null as left out, but for a field that refuses it.
        if (optional && rules == JsonRules::Arguments && null_is_absent_v<decltype(marks)...>) {
          type["nullable"] = true;
        }
      }
      if (optional) type["optional"] = true;
      fields[key] = std::move(type);
    });
    Json record{{"type", "record"}, {"fields", std::move(fields)}};
    if (open) record["open"] = true;
    return record;
  }
}

template <class T>
Json type_of(Side side) {
  using namespace json_fields;
  if constexpr (std::is_same_v<T, Json>) {
    return Json{{"type", "any"}};
  } else if constexpr (std::is_same_v<T, RawBytes>) {
    return Json{{"type", "bytes"}};
  } else if constexpr (std::is_same_v<T, std::string>) {
    return Json{{"type", "string"}};
  } else if constexpr (std::is_same_v<T, bool>) {
    return Json{{"type", "boolean"}};
  } else if constexpr (std::is_floating_point_v<T>) {
    return Json{{"type", "number"}};
  } else if constexpr (std::is_integral_v<T>) {
    Json type{{"type", "integer"}};
    if constexpr (sizeof(T) < 8) {
      type["min"] = static_cast<int64_t>(std::numeric_limits<T>::min());
      type["max"] = static_cast<int64_t>(std::numeric_limits<T>::max());
    } else if constexpr (std::is_unsigned_v<T>) {
      type["min"] = 0;
    }
    return type;
  } else if constexpr (is_optional<T>::value) {
    Json type = type_of<typename T::value_type>(side);
    type["nullable"] = true;
    return type;
  } else if constexpr (is_vector<T>::value) {
    return Json{{"type", "list"}, {"of", type_of<typename T::value_type>(side)}};
  } else if constexpr (is_map<T>::value) {
    return Json{{"type", "map"}, {"of", type_of<typename T::mapped_type>(side)}};
  } else {
    static_assert(Record<T>, "no description for this type");
    return record_of<T>(side, rules_of<T>());
  }
}

// The arguments of a command declared with the record A, as their record type.
template <json_fields::Record A>
Json arguments_of() {
  return record_of<A>(Side::Read, JsonRules::Arguments);
}

// The answer of a body that returns T; none (null) for a body that answers untyped JSON.
template <class T>
Json answer_of() {
  if constexpr (std::is_void_v<T>) {
    return Json{{"type", "null"}};
  } else {
    return type_of<T>(Side::Written);
  }
}

}  // namespace tovu::describe
