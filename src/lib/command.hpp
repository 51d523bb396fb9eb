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

// What a record reader throws when an argument object does not fit its record.
struct ArgumentProblem : std::runtime_error {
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

enum class ArgType { Text, Number, Integer, Count, Size, Flag, Texts, Counts, Integers, Bytes, Record, Records };

// Reads one record (or list element) and throws ArgumentProblem when it does not fit.
using RecordCheck = std::function<void(const Json&)>;

struct ArgSpec {
  std::string key;
  ArgType type;
  bool optional = false;
  RecordCheck check = nullptr;  // Record and Records only
};

// Arguments after the dispatcher has checked them against the command's specs.
class Args {
 public:
  explicit Args(Json object) : object_(std::move(object)) {}
  bool has(const std::string& key) const;  // present and not null
  std::string text(const std::string& key) const;
  std::optional<std::string> opt_text(const std::string& key) const;
  double number(const std::string& key) const;
  std::optional<double> opt_number(const std::string& key) const;
  int64_t integer(const std::string& key) const;
  std::optional<int64_t> opt_integer(const std::string& key) const;
  uint64_t count(const std::string& key) const;  // counts and sizes
  std::optional<uint64_t> opt_count(const std::string& key) const;
  bool flag(const std::string& key) const;
  std::optional<bool> opt_flag(const std::string& key) const;
  std::vector<std::string> texts(const std::string& key) const;
  std::optional<std::vector<std::string>> opt_texts(const std::string& key) const;
  std::vector<uint64_t> counts(const std::string& key) const;
  std::vector<int64_t> integers(const std::string& key) const;
  std::optional<std::vector<int64_t>> opt_integers(const std::string& key) const;
  std::vector<uint8_t> bytes(const std::string& key) const;
  // The raw JSON of a record argument; null when an optional one is not given.
  const Json& json(const std::string& key) const;
  const Json& object() const { return object_; }

 private:
  Json object_;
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

using CommandBody = std::function<Reply(CallContext&, const Args&)>;

enum class Runs { InPlace, Task };

struct CommandDef {
  std::string name;
  Runs runs;
  std::vector<ArgSpec> args;
  CommandBody body;
};

}  // namespace tovu
