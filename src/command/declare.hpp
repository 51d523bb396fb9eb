#pragma once
// A command is declared once: its name, where it runs, and a record of its arguments whose
// field table drives both the dispatcher's checks and the reading into that record.
//
//   struct ProposeArgs {
//     std::vector<std::string> paths;
//     uint32_t count = 0;
//     bool force = false;
//     static void fields(auto& self, auto&& field) {
//       field("paths", self.paths);
//       field("count", self.count);
//       field("force", self.force, may_omit);
//     }
//   };
//   dispatcher.add(command<ProposeArgs>("propose_moments", Runs::Task,
//                                       [](CallContext& call, const ProposeArgs& args) {...}));
//
// A key is needed unless its member is std::optional or marked may_omit; null counts as left
// out unless the field is marked null_refused. The member's type says what the value must
// be: std::string text, bool true or false, double a number, int64_t a whole number, uint32_t
// and uint64_t a whole number in their range, std::vector a list, Json anything, and a record
// (a struct with its own field table) an object read by that record's rules.
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "command/command.hpp"
#include "lib/json_fields.hpp"

namespace tovu {

// The arguments of a command that takes none.
struct NoArgs {
  static void fields(auto&, auto&&) {}
};

namespace arguments {

std::string needs_value(const std::string& command, const std::string& key);
std::string cannot_use(const std::string& command, const std::string& key,
                       const std::string& need);
// What a record argument that does not fit must be: `shape`, then what is wrong inside it.
std::string record_problem(const RecordError& e, const std::string& shape);

template <class R>
std::string shape_of() {
  if constexpr (requires { R::kShape; }) {
    return R::kShape;
  } else {
    return "an object";
  }
}

template <class R>
std::string list_shape_of() {
  return json_fields::list_of<R>() + ", each";
}

// Reads one argument's value into its member; what it must be when it does not fit.
template <class F>
std::optional<std::string> read_value(const Json& v, const std::string& key, F& field) {
  using namespace json_fields;
  if constexpr (is_optional<F>::value) {
    typename F::value_type inner{};
    auto need = read_value(v, key, inner);
    if (!need) field = std::move(inner);
    return need;
  } else if constexpr (Record<F>) {
    if (!v.is_object()) return "an object";
    try {
      field = JsonReader().record<F>(v);
    } catch (const RecordError& e) {
      return record_problem(e, shape_of<F>());
    }
  } else if constexpr (is_record_list<F>::value) {
    using R = typename F::value_type;
    if (!v.is_array()) return "a list of objects";
    for (const auto& e : v) {
      if (!e.is_object() && !(e.is_array() && json_fields::form_of<R>() != JsonForm::Object))
        return "a list of objects";
    }
    try {
      JsonReader().read(v, {}, field);
    } catch (const RecordError& e) {
      return record_problem(e, list_shape_of<R>());
    }
  } else {
    try {
      JsonReader().read(v, {"." + key}, field);
    } catch (const RecordError&) {
      return expected<F>();
    }
  }
  return std::nullopt;
}

}  // namespace arguments

// The arguments of `command` read into their record, keys in field order; throws
// CommandError with the refusal for the first that is missing or does not fit.
template <json_fields::Record A>
A read_arguments(const std::string& command, const Json& raw) {
  static const Json kNone = Json::object();
  const Json& args = raw.is_object() ? raw : kNone;
  A out{};
  A::fields(out, [&](const char* key, auto& field, auto&&... marks) {
    using F = std::remove_reference_t<decltype(field)>;
    constexpr bool omittable =
        json_fields::is_optional<F>::value || json_fields::has_mark<MayOmit, decltype(marks)...>;
    constexpr bool null_is_absent = !json_fields::has_mark<NullRefused, decltype(marks)...>;
    auto it = args.find(key);
    if (it == args.end() || (null_is_absent && it->is_null())) {
      if (!omittable) throw CommandError(arguments::needs_value(command, key));
      return;
    }
    if (auto need = arguments::read_value(*it, key, field)) {
      throw CommandError(arguments::cannot_use(command, key, *need));
    }
  });
  return out;
}

// A command whose body takes its arguments as the record A.
// Every command is declared at start-up, so declaring one allocates little: the closures hold
// the name's literal (small enough to live inside the std::function) and the keys are listed
// only when asked for.
template <json_fields::Record A, class Body>
CommandDef command(const char* name, Runs runs, Body body) {
  return CommandDef{name, runs,
                    [name, body = std::move(body)](CallContext& call, const Json& raw) -> Reply {
                      return body(call, read_arguments<A>(name, raw));
                    },
                    [] {
                      std::vector<std::string> keys;
                      A sample{};
                      A::fields(sample, [&](const char* key, auto&&...) { keys.emplace_back(key); });
                      return keys;
                    },
                    [name](const Json& raw) { read_arguments<A>(name, raw); }};
}

// A command without arguments.
template <class Body>
CommandDef command(const char* name, Runs runs, Body body) {
  return CommandDef{name, runs,
                    [body = std::move(body)](CallContext& call, const Json&) -> Reply {
                      return body(call);
                    }};
}

}  // namespace tovu
