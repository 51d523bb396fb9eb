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
#include "command/describe.hpp"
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
    constexpr bool omittable = json_fields::omittable_v<F, decltype(marks)...>;
    constexpr bool null_is_absent = json_fields::null_is_absent_v<decltype(marks)...>;
    auto it = args.find(key);
    if (it == args.end() || (null_is_absent && it->is_null())) {
      if (!omittable) {
        throw CommandError(arguments::needs_value(command, key), FailureKind::Refused);
      }
      return;
    }
    if (auto need = arguments::read_value(*it, key, field)) {
      throw CommandError(arguments::cannot_use(command, key, *need), FailureKind::Refused);
    }
  });
  return out;
}

namespace arguments {

// The reply of a body that answers `Out`: untyped JSON (or a Reply) as it is, raw bytes as
// bytes, a typed value written by its field tables, nothing as null.
template <class Out, class Produce>
Reply reply_of(Produce&& produce) {
  if constexpr (std::is_void_v<Out>) {
    produce();
    return Reply();
  } else if constexpr (std::is_same_v<Out, Reply> || std::is_same_v<Out, Json>) {
    return produce();
  } else if constexpr (std::is_same_v<Out, RawBytes>) {
    return Reply::raw(produce().bytes);
  } else {
    return Reply(write_json(produce()));
  }
}

// What a body answering `Out` is described as answering: nothing for untyped JSON.
template <class Out>
void describe_answer(Json& description) {
  if constexpr (!std::is_same_v<Out, Reply> && !std::is_same_v<Out, Json>) {
    description["result"] = describe::answer_of<Out>();
  }
}

}  // namespace arguments

// A command whose body takes its arguments as the record A. A body that returns a typed value
// (a record, a list, a number, nothing) rather than Json or Reply has its answer described
// too, and the interface's type of that answer is made from it.
// Every command is declared at start-up, so declaring one allocates little: the closures hold
// the name's literal (small enough to live inside the std::function) and the description is
// made only when asked for.
template <json_fields::Record A, class Body>
CommandDef command(const char* name, Runs runs, Body body) {
  using Out = std::invoke_result_t<Body&, CallContext&, const A&>;
  return CommandDef{name, runs,
                    [name, body = std::move(body)](CallContext& call, const Json& raw) -> Reply {
                      A args = read_arguments<A>(name, raw);
                      return arguments::reply_of<Out>([&]() -> decltype(auto) { return body(call, args); });
                    },
                    [] {
                      Json description{{"args", describe::arguments_of<A>()}};
                      arguments::describe_answer<Out>(description);
                      return description;
                    },
                    [name](const Json& raw) { read_arguments<A>(name, raw); }};
}

// A command without arguments.
template <class Body>
CommandDef command(const char* name, Runs runs, Body body) {
  using Out = std::invoke_result_t<Body&, CallContext&>;
  return CommandDef{name, runs,
                    [body = std::move(body)](CallContext& call, const Json&) -> Reply {
                      return arguments::reply_of<Out>([&]() -> decltype(auto) { return body(call); });
                    },
                    [] {
                      Json description{{"args", describe::arguments_of<NoArgs>()}};
                      arguments::describe_answer<Out>(description);
                      return description;
                    }};
}

}  // namespace tovu
