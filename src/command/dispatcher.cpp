/*
 * Keeps commands in a table by name and turns a call into an Answer. parse_call_arguments makes an
 * object or a refusal sentence from the text; dispatch finds the definition and has run_command
 * run it, on the caller's thread or through the pool. A CommandError or other std::exception
 * becomes a failed Answer, so the responder gets failures the same way as results. The table has
 * no lock and tasks keep pointers into it, so add commands before dispatching calls.
 */
#include "command/dispatcher.hpp"

#include <algorithm>
#include <cstdio>

#include "lib/json_fields.hpp"
#include "lib/text.hpp"

namespace tovu {

const char* failure_kind_name(FailureKind kind) {
  switch (kind) {
    case FailureKind::Busy:
      return "busy";
    case FailureKind::NotStitched:
      return "not_stitched";
    case FailureKind::Unreadable:
      return "unreadable";
    case FailureKind::Refused:
      return "refused";
    case FailureKind::NotAllowed:
      return "not_allowed";
    case FailureKind::Cancelled:
      return "cancelled";
    case FailureKind::Other:
      break;
  }
  return "other";
}

Answer run_command(const CommandDef& def, CallContext& context, const Json& args) {
  try {
    Reply reply = def.run(context, args);
    return Answer{true, std::move(reply), {}};
  } catch (const CommandError& e) {
    return Answer::failed(e.what(), e.kind);
  } catch (const std::exception& e) {
    // A fault without a sentence of its own: say so plainly rather than crash.
    std::fprintf(stderr, "tovu: command %s failed: %s\n", def.name.c_str(), e.what());
    return Answer::failed(std::string("Something went wrong inside Tovu. (") + e.what() + ")",
                          FailureKind::Other);
  }
}

void Dispatcher::add(CommandDef def) {
  // The key is a copy because def, with its own name, is moved in the same call. Adding a known
  // name replaces its command.
  std::string name = def.name;
  table_.insert_or_assign(std::move(name), std::move(def));
}

bool Dispatcher::knows(std::string_view name) const { return find(name) != nullptr; }

const CommandDef* Dispatcher::find(std::string_view name) const {
  auto it = table_.find(name);
  return it == table_.end() ? nullptr : &it->second;
}

std::vector<std::string> Dispatcher::names() const {
  std::vector<std::string> out;
  out.reserve(table_.size());
  for (const auto& entry : table_) out.push_back(entry.first);
  // The hash table's order is unspecified; sorting keeps the list the same from run to run.
  std::sort(out.begin(), out.end());
  return out;
}

Json Dispatcher::describe() const {
  Json commands = Json::object();
  for (const auto& name : names()) {
    const CommandDef& def = table_.find(name)->second;
    Json entry{{"runs", def.runs == Runs::InPlace ? "in place" : "task"}};
    Json described = def.describe();
    for (auto& [key, value] : described.items()) entry[key] = std::move(value);
    commands[name] = std::move(entry);
  }
  Json kinds = Json::array();
  for (FailureKind kind : kFailureKinds) kinds.push_back(failure_kind_name(kind));
  return Json{{"failureKinds", std::move(kinds)}, {"commands", std::move(commands)}};
}

std::variant<Json, std::string> parse_call_arguments(std::string_view command,
                                                     std::string_view text) {
  const std::string of = "The arguments of \u201C" + std::string(command) + "\u201D";
  ParsedJson parsed = parse_json(text);
  // Tested before ok so that deep nesting gets its own sentence rather than the parser's error.
  if (parsed.too_deep) {
    return of + " are nested too deeply (more than " + std::to_string(kMaxJsonDepth) +
           " levels).";
  }
  if (!parsed.ok) return of + " are not JSON (" + parsed.error + ").";
  if (!parsed.root.is_object()) return of + " must be one JSON object.";
  if (parsed.has_nul) {
    return of + " hold a NUL character, which no name, path or text in Tovu may contain.";
  }
  // The parsed value keeps only the last of a repeated key, so the call could not mean what
  // it says, at any depth.
  if (!parsed.repeated.empty()) {
    // A copy, so the path can be extended with the key; only the first repeat is reported.
    auto [at, key] = *parsed.repeated.begin();
    at.push_back("." + key);
    return of + " name \u201C" + json_fields::where(at) + "\u201D twice.";
  }
  // A member is not moved implicitly on return, so without std::move the whole tree would be
  // copied.
  return std::move(parsed.root);
}

std::string Dispatcher::not_found_text(std::string_view name) {
  return "Tovu has no command named \u201C" + std::string(name) + "\u201D.";
}

bool Dispatcher::dispatch(std::string_view name, Json args, std::shared_ptr<CallContext> context,
                          Responder responder) {
  const CommandDef* def = find(name);
  if (def == nullptr) return false;
  if (def->runs == Runs::InPlace) {
    responder(run_command(*def, *context, args));
    return true;
  }
  // The task may run after dispatch has returned, so it owns the arguments and responder and
  // shares the context. Only def stays a pointer: rehashing an unordered_map does not move its
  // elements.
  pool_.submit([def, args = std::move(args), context = std::move(context),
                responder = std::move(responder)]() mutable {
    responder(run_command(*def, *context, args));
  });
  return true;
}

}  // namespace tovu
