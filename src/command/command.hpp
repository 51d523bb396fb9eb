#pragma once
// The calling convention of every interface command: a name, one JSON object of arguments
// by camelCase key, and exactly one answer (a JSON value, raw bytes, or one sentence).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json.hpp"

namespace tovu {

struct App;

// A command's failure: one complete sentence for the user, passed back unchanged.
struct CommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The answer of a command: JSON, or raw bytes for the one command that streams a file.
struct Reply {
  Reply() : json(nullptr) {}
  Reply(Json value) : json(std::move(value)) {}  // NOLINT: implicit on purpose
  static Reply raw(std::vector<uint8_t> data) {
    Reply r;
    r.bytes = std::move(data);
    return r;
  }
  Json json;
  std::optional<std::vector<uint8_t>> bytes;
};

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Delivered to the interface in the order emitted, before the command's answer.
  virtual void emit(const std::string& name, const Json& payload) = 0;
};

// The web view that made a call, as far as commands need it.
class Caller {
 public:
  virtual ~Caller() = default;
  virtual bool is_window() const = 0;
  virtual void show_and_focus() = 0;
};

struct CallContext {
  App& app;
  std::shared_ptr<EventSink> events;
  std::shared_ptr<Caller> caller;  // may be null (no window)
  std::string command;
};

enum class Runs { InPlace, Task };

// A command as the dispatcher holds it. `run` reads the arguments (refusing, with a
// CommandError, any that do not fit) and then runs the body; build it with command() in
// command/declare.hpp, which takes the arguments' declaration.
struct CommandDef {
  std::string name;
  Runs runs;
  std::function<Reply(CallContext&, const Json&)> run;
  // The argument keys in field order, and a check that reads the arguments as `run` does
  // without running the body (throws the same CommandError); for tools that probe commands.
  std::vector<std::string> (*keys)() = [] { return std::vector<std::string>(); };
  std::function<void(const Json&)> check = [](const Json&) {};
};

}  // namespace tovu
