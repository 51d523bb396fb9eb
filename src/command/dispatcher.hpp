#pragma once
// Routes a command by its exact name, checks its arguments before the body runs, and runs
// it in place or as a task on the worker pool. Every call is answered exactly once.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "command/command.hpp"
#include "command/task_pool.hpp"
#include "lib/text.hpp"

namespace tovu {

struct Answer {
  bool ok = true;
  Reply reply;        // when ok
  std::string error;  // when not ok
  FailureKind kind = FailureKind::Other;  // when not ok

  // The sentence as one line of well-formed text, whatever path, name or output of
  // another program it quotes.
  static Answer failed(std::string_view sentence, FailureKind kind) {
    return Answer{false, {}, one_line(sentence), kind};
  }
};

using Responder = std::function<void(Answer)>;

class Dispatcher {
 public:
  void add(CommandDef def);
  bool knows(std::string_view name) const;
  const CommandDef* find(std::string_view name) const;
  // Every command's name, sorted.
  std::vector<std::string> names() const;
  // Every command by name, sorted, as its declaration describes it ({"runs", "args",
  // "result" where the body answers a typed value}), with the kinds a failure may carry:
  // what contract/commands.json holds.
  Json describe() const;

  // False, without answering, when the name is not a command. Otherwise the responder is
  // called once: before returning for in-place commands, later from a worker for tasks.
  bool dispatch(std::string_view name, Json args, std::shared_ptr<CallContext> context,
                Responder responder);

  // The sentence for a name that is not a command.
  static std::string not_found_text(std::string_view name);

  TaskPool& pool() { return pool_; }

 private:
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  // Exact, case-sensitive lookup by name without building a string per call.
  std::unordered_map<std::string, CommandDef, NameHash, std::equal_to<>> table_;
  TaskPool pool_;
};

// The arguments of a call as the page or the command line sends them: the parsed object, or
// the sentence that refuses them. Text that is not JSON or not UTF-8, anything but one
// object, nesting deeper than kMaxJsonDepth and NUL characters in keys or texts are refused
// before anything copies the value.
std::variant<Json, std::string> parse_call_arguments(std::string_view command,
                                                     std::string_view text);

// Reads the arguments and runs the body, and turns its outcome into an Answer.
Answer run_command(const CommandDef& def, CallContext& context, const Json& args);

}  // namespace tovu
