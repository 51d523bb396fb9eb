/*
 * Looks up commands by name, checks their JSON arguments against the declared specs, runs them and
 * turns every outcome derived from std::exception in the body into an Answer. A call goes from
 * dispatch to run_command, which lets check_arguments refuse it before the body sees anything, and
 * the Answer goes to the responder, either in place or from a job on pool_. The body reads its
 * values through Args, whose getters rely on that check having matched types and ranges. Jobs keep
 * a pointer into table_, so commands should be in place before calls to them begin.
 */
#include "lib/dispatcher.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

#include "lib/sqlite.hpp"

namespace tovu {
namespace {

// A lasting null that member can return by reference when a key is absent.
const Json kNull = nullptr;

// Accepts whole numbers only; 3.0 is stored as a floating-point number and fails. Unsigned values
// are compared with max alone, which is enough because every caller passes a min of 0 or less.
bool is_whole_in(const Json& v, int64_t min, uint64_t max) {
  if (v.is_number_unsigned()) return v.get<uint64_t>() <= max;
  if (v.is_number_integer()) {
    auto i = v.get<int64_t>();
    // The test for i < 0 must come before the cast: -1 cast to unsigned would become the largest
    // value and fail against max, though it is a valid Integer.
    return i >= min && (i < 0 || static_cast<uint64_t>(i) <= max);
  }
  return false;
}

constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();
// Kept unsigned to compare with values above the signed range: 9223372036854775808 arrives as an
// unsigned number and is refused, where reading it as int64_t would wrap.
constexpr uint64_t kI64Max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
constexpr uint64_t kU32Max = 4294967295ull;
constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();

template <class F>
bool all_of(const Json& v, F&& each) {
  // An empty array passes, so an empty list fits every list type.
  if (!v.is_array()) return false;
  for (const auto& e : v) {
    if (!each(e)) return false;
  }
  return true;
}

// What the value must be, for the refusal sentence; empty when the value fits.
std::string misfit(const ArgSpec& spec, const Json& v) {
  // Each text returned here completes the sentence "it must be ..." in check_arguments, so it has
  // to be a phrase without a full stop.
  switch (spec.type) {
    case ArgType::Text:
      return v.is_string() ? "" : "text";
    case ArgType::Number:
      return v.is_number() ? "" : "a number";
    case ArgType::Integer:
      return is_whole_in(v, kI64Min, kI64Max) ? "" : "a whole number";
    case ArgType::Count:
      return is_whole_in(v, 0, kU32Max) ? "" : "a whole number from 0 to 4294967295";
    case ArgType::Size:
      return is_whole_in(v, 0, kU64Max) ? "" : "a whole number from 0 to 18446744073709551615";
    case ArgType::Flag:
      return v.is_boolean() ? "" : "true or false";
    case ArgType::Texts:
      return all_of(v, [](const Json& e) { return e.is_string(); }) ? "" : "a list of texts";
    case ArgType::Counts:
      return all_of(v, [](const Json& e) { return is_whole_in(e, 0, kU32Max); })
                 ? ""
                 : "a list of whole numbers from 0 to 4294967295";
    case ArgType::Integers:
      return all_of(v, [](const Json& e) { return is_whole_in(e, kI64Min, kI64Max); })
                 ? ""
                 : "a list of whole numbers";
    case ArgType::Bytes:
      return all_of(v, [](const Json& e) { return is_whole_in(e, 0, 255); })
                 ? ""
                 : "a list of whole numbers from 0 to 255";
    case ArgType::Record:
    case ArgType::Records: {
      bool list = spec.type == ArgType::Records;
      if (list ? !v.is_array() : !v.is_object()) return list ? "a list of objects" : "an object";
      // The spec's own check reports a problem by throwing, and its message becomes the end of the
      // refusal sentence. JSON exceptions are caught as well, so a check may read fields directly
      // and let a missing or mistyped one throw.
      try {
        if (list) {
          for (const auto& e : v) {
            if (!e.is_object()) return "a list of objects";
            if (spec.check) spec.check(e);
          }
        } else if (spec.check) {
          spec.check(v);
        }
      } catch (const ArgumentProblem& problem) {
        return problem.what();
      } catch (const Json::exception& problem) {
        return problem.what();
      }
      return "";
    }
  }
  return "";
}

}  // namespace

// Gives the first problem in the order of def.args, or nothing when all values fit. Keys that no
// spec names are ignored, and arguments that are not an object count as having no values.
std::optional<std::string> check_arguments(const CommandDef& def, const Json& args) {
  for (const auto& spec : def.args) {
    const Json* value = nullptr;
    if (args.is_object()) {
      auto it = args.find(spec.key);
      if (it != args.end()) value = &*it;
    }
    // An explicit null is treated like a missing key, just as Args::has does, so an optional value
    // may be sent as null.
    if (value == nullptr || value->is_null()) {
      if (spec.optional) continue;
      return "The command \u201C" + def.name + "\u201D needs a value for \u201C" + spec.key +
             "\u201D.";
    }
    std::string need = misfit(spec, *value);
    if (!need.empty()) {
      return "The command \u201C" + def.name + "\u201D can't use the value of \u201C" + spec.key +
             "\u201D: it must be " + need + ".";
    }
  }
  return std::nullopt;
}

Answer run_command(const CommandDef& def, CallContext& context, const Json& args) {
  if (auto refusal = check_arguments(def, args)) return Answer{false, {}, *refusal};
  try {
    // Something other than an object gets this far only if the command requires no argument; the
    // body then sees an empty object.
    Json object = args.is_object() ? args : Json::object();
    Reply reply = def.body(context, Args(std::move(object)));
    return Answer{true, std::move(reply), {}};
  } catch (const CommandError& e) {
    // The text of a CommandError reaches the caller unchanged, as it is already worded for them.
    return Answer{false, {}, e.what()};
  } catch (const std::exception& e) {
    // A fault that no Part gave a sentence for: say so plainly rather than crash.
    std::fprintf(stderr, "tovu: command %s failed: %s\n", def.name.c_str(), e.what());
    return Answer{false, {}, std::string("Something went wrong inside Tovu. (") + e.what() + ")"};
  }
}

// A second command with the same name replaces the first. The name is copied beforehand because
// def itself is moved into the table in the same call.
void Dispatcher::add(CommandDef def) {
  std::string name = def.name;
  table_.insert_or_assign(std::move(name), std::move(def));
}

bool Dispatcher::knows(std::string_view name) const { return find(name) != nullptr; }

// The pointer leads into table_ itself, not to a copy; null means that the name is unknown.
const CommandDef* Dispatcher::find(std::string_view name) const {
  auto it = table_.find(name);
  return it == table_.end() ? nullptr : &it->second;
}

std::string Dispatcher::not_found_text(std::string_view name) {
  return "Tovu has no command named \u201C" + std::string(name) + "\u201D.";
}

// False means only that the name is unknown, and then the responder is not called. A refused or
// failed command still returns true, with the failure in its Answer.
bool Dispatcher::dispatch(std::string_view name, Json args, std::shared_ptr<CallContext> context,
                          Responder responder) {
  const CommandDef* def = find(name);
  if (def == nullptr) return false;
  if (def->runs == Runs::InPlace) {
    // Here the responder has already run when dispatch returns.
    responder(run_command(*def, *context, args));
    return true;
  }
  // The job takes over the arguments, the context and the responder, as it may outlive this call.
  // The command is held by plain pointer, so its table entry must stay unchanged until the job is
  // done.
  pool_.submit([def, args = std::move(args), context = std::move(context),
                responder = std::move(responder)]() mutable {
    responder(run_command(*def, *context, args));
  });
  return true;
}

// ---- Args ----

namespace {
// Makes an absent key and a null value look the same to the getters below.
const Json& member(const Json& object, const std::string& key) {
  auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}
}  // namespace

bool Args::has(const std::string& key) const { return !member(object_, key).is_null(); }
// The plain getters are for required values: on a missing or null one the JSON library throws, and
// run_command answers that as an internal fault. For optional values use the opt_ forms, which
// test has first.
std::string Args::text(const std::string& key) const {
  return member(object_, key).get<std::string>();
}
std::optional<std::string> Args::opt_text(const std::string& key) const {
  if (!has(key)) return std::nullopt;
  return text(key);
}
// Whole numbers are converted too, matching ArgType::Number, which accepts both kinds.
double Args::number(const std::string& key) const { return member(object_, key).get<double>(); }
std::optional<double> Args::opt_number(const std::string& key) const {
  if (!has(key)) return std::nullopt;
  return number(key);
}
// The library converts without checking the range and would cut off a fraction, so the argument
// should be declared as Integer, Count or another type whose check ensures that the value fits.
int64_t Args::integer(const std::string& key) const {
  return member(object_, key).get<int64_t>();
}
std::optional<int64_t> Args::opt_integer(const std::string& key) const {
  if (!has(key)) return std::nullopt;
  return integer(key);
}
// Serves both Count and Size; the narrower limit of Count is enforced by misfit, not here.
uint64_t Args::count(const std::string& key) const {
  return member(object_, key).get<uint64_t>();
}
std::optional<uint64_t> Args::opt_count(const std::string& key) const {
  if (!has(key)) return std::nullopt;
  return count(key);
}
bool Args::flag(const std::string& key) const { return member(object_, key).get<bool>(); }
std::optional<bool> Args::opt_flag(const std::string& key) const {
  if (!has(key)) return std::nullopt;
  return flag(key);
}
std::vector<std::string> Args::texts(const std::string& key) const {
  return member(object_, key).get<std::vector<std::string>>();
}
// A list that is present but empty comes back as an empty vector, not as nullopt, so a body can
// tell "none given" from "given as empty".
std::optional<std::vector<std::string>> Args::opt_texts(const std::string& key) const {
  if (!has(key)) return std::nullopt;
  return texts(key);
}
std::vector<uint64_t> Args::counts(const std::string& key) const {
  return member(object_, key).get<std::vector<uint64_t>>();
}
std::vector<int64_t> Args::integers(const std::string& key) const {
  return member(object_, key).get<std::vector<int64_t>>();
}
std::optional<std::vector<int64_t>> Args::opt_integers(const std::string& key) const {
  if (!has(key)) return std::nullopt;
  return integers(key);
}
// Each element is narrowed to eight bits without a check, so 300 would become 44; the Bytes spec
// keeps such values out.
std::vector<uint8_t> Args::bytes(const std::string& key) const {
  return member(object_, key).get<std::vector<uint8_t>>();
}
// Refers into this Args object and is valid only as long as it lives. A missing key gives null
// instead of throwing.
const Json& Args::json(const std::string& key) const { return member(object_, key); }

}  // namespace tovu
