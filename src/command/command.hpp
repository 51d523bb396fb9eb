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

// What kind of failure a command met, for the code that must decide on it; the sentence is
// for people and may change. Written beside the sentence as its name (failure_kind_name).
enum class FailureKind {
  Busy,         // another engine job holds the engine; the same call may work later
  NotStitched,  // 360 footage straight from the camera, which Tovu cannot open
  Unreadable,   // the file is not a video Tovu can read (damaged, still copying, not video)
  Refused,      // no such command, or arguments that do not fit its declaration
  NotAllowed,   // the window may not use that operation
  Cancelled,    // the user stopped it (a sign-in, a connection)
  Other,
};

// Every kind, in declaration order.
inline constexpr FailureKind kFailureKinds[] = {
    FailureKind::Busy,      FailureKind::NotStitched, FailureKind::Unreadable,
    FailureKind::Refused,   FailureKind::NotAllowed,  FailureKind::Cancelled,
    FailureKind::Other};

// "busy", "not_stitched", "unreadable", "refused", "not_allowed", "cancelled", "other".
const char* failure_kind_name(FailureKind kind);

// A command's failure: one complete sentence for the user, passed back unchanged, and its kind.
struct CommandError : std::runtime_error {
  explicit CommandError(const std::string& sentence, FailureKind kind = FailureKind::Other)
      : std::runtime_error(sentence), kind(kind) {}
  explicit CommandError(const char* sentence, FailureKind kind = FailureKind::Other)
      : std::runtime_error(sentence), kind(kind) {}
  FailureKind kind;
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
  // What the command takes and answers, from its declaration (command/describe.hpp), and a
  // check that reads the arguments as `run` does without running the body (throws the same
  // CommandError); for the interface's types and for tools that probe commands.
  Json (*describe)() = [] { return Json::object(); };
  std::function<void(const Json&)> check = [](const Json&) {};
};

}  // namespace tovu
