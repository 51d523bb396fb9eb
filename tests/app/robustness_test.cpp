// Every registered command, called through the same entry as the page (argument text parsed,
// then dispatched), with hostile arguments: each answer must be a result or one sentence of
// our own, never a crash, a hang or a library's internal text. A command joins this test by
// being registered.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <future>
#include <variant>

#include "app/commands.hpp"
#include "command/run_state.hpp"
#include "lib/text.hpp"
#include "support/engine_fixture.hpp"
#include "support/quiet_desktop.hpp"
#include "support/recording_grants.hpp"

namespace tovu {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long one call may take before it counts as a hang.
constexpr auto kCallLimit = 20s;

std::string nested(size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

// A list of fifty thousand zeros.
std::string many_zeros() {
  std::string text = "[0";
  for (int i = 1; i < 50000; ++i) text += ",0";
  return text + "]";
}

// Values put in one argument at a time, the others kept at a value of the right type.
std::vector<std::string> hostile_values() {
  const std::string huge(64 << 10, 'a');
  return {"null", "true", "0", "-1", "4294967296", "18446744073709551616", "1e308", "-0.5",
          R"("")", R"(" ")", R"("..")", R"("../../../../etc/passwd")", R"("/..")", R"("~")",
          R"("~/Videos")", R"("-")", R"("-rf")", R"("--version")", R"("/")", R"("/etc/passwd")",
          R"("/dev/zero")", R"("/proc/self/mem")", R"("0123456789abcdef0123456789abcdef/../..")",
          R"("\ud83d\ude00 \u202e")", R"("/v/a.mp4\nTovu is ready.")", R"("no\r\u2028yes\u0085")",
          "\"" + huge + "\"", "[]", "[null]", R"(["..", "-rf"])",
          R"([{}])", "{}", R"({"a": null})", nested(60), many_zeros()};
}

// Whole argument texts, as a careless or hostile page might send them.
std::vector<std::string> hostile_texts() {
  return {"",
          "{}",
          "[]",
          "null",
          "{",
          "{\"zz\":" + nested(50000) + "}",
          "{\"x\":\"\xFF\xFE\"}",
          R"({"x":"\ud800"})",
          R"({"x":"a\u0000b"})",
          "{\"x\":\"" + std::string(1 << 20, 'x') + "\"}"};
}

// What is wrong with an answer, or nothing when it is a result or one sentence of our own.
std::optional<std::string> fault_in(const Answer& answer) {
  if (answer.ok) return std::nullopt;
  const std::string& e = answer.error;
  if (e.empty()) return "an empty refusal";
  if (!is_valid_utf8(e)) return "a refusal that is not UTF-8";
  if (one_line(e) != e) return "a refusal of more than one line, or with control characters";
  for (const char* internal : {"json.exception", "std::", "basic_string", "filesystem error",
                               "Something went wrong inside Tovu"}) {
    if (e.find(internal) != std::string::npos) return "library internals";
  }
  return std::nullopt;
}

// The argument keys of a command, in the order its declaration lists them.
std::vector<std::string> argument_keys(const CommandDef& def) {
  const Json described = def.describe();
  std::vector<std::string> keys;
  for (const auto& [key, _] : described["args"]["fields"].items()) keys.push_back(key);
  return keys;
}

class Robustness : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // No engine anywhere: engine commands end at once with their refusal.
    fs::remove(engine());
    app_.executable = root() / "app" / "tovu-desktop";
    app_.desktop = std::make_shared<testing::QuietDesktop>();
    app_.grants = std::make_shared<testing::RecordingGrants>();
    register_all_commands(app_.dispatcher);
  }

  // One call started through the page's entry: a refusal of the entry at once, or the
  // command's answer to come.
  struct Call {
    std::string label;
    std::optional<Answer> refused;
    std::shared_ptr<std::promise<Answer>> done = std::make_shared<std::promise<Answer>>();
    std::future<Answer> answer = done->get_future();
  };

  void start(std::deque<Call>& calls, const std::string& name, const std::string& text,
             std::string label) {
    Call& call = calls.emplace_back();  // a deque: earlier calls stay where they are
    call.label = name + " with " + std::move(label);
    auto parsed = parse_call_arguments(name, text);
    if (auto* refusal = std::get_if<std::string>(&parsed)) {
      call.refused = Answer{false, {}, *refusal};
      return;
    }
    auto context = std::make_shared<CallContext>(CallContext{app_, sink_, nullptr, name});
    if (!app_.dispatcher.dispatch(name, std::move(std::get<Json>(parsed)), context,
                                  [done = call.done](Answer a) { done->set_value(std::move(a)); })) {
      call.refused = Answer{false, {}, ""};
    }
  }

  // Waits for every call (each within the limit) and reports each fault.
  void settle(std::deque<Call>& calls) {
    auto deadline = std::chrono::steady_clock::now() + kCallLimit;
    for (auto& call : calls) {
      std::optional<std::string> fault;
      if (call.refused) {
        fault = fault_in(*call.refused);
      } else if (call.answer.wait_until(deadline) != std::future_status::ready) {
        fault = "no answer (a hang)";
      } else {
        fault = fault_in(call.answer.get());
      }
      if (fault) ADD_FAILURE() << call.label << ": " << *fault;
    }
  }

  // For each key, the first plain value its declaration accepts, so that one hostile value at
  // a time reaches the command's body.
  Json plausible(const CommandDef& def) {
    const std::vector<Json> samples = {"x", 1, true, Json::array({"x"}), Json::object(),
                                       Json::array({Json::object()}), Json::array({1})};
    Json args = Json::object();
    for (const auto& key : argument_keys(def)) {
      const std::string quoted = "\u201C" + key + "\u201D";
      bool fits = false;
      for (const auto& sample : samples) {
        args[key] = sample;
        try {
          def.check(args);
          fits = true;
        } catch (const CommandError& e) {
          fits = std::string(e.what()).find(quoted) == std::string::npos;
        }
        if (fits) break;
      }
      if (!fits) args.erase(key);
    }
    return args;
  }
};

TEST_F(Robustness, EveryCommandAnswersHostileArgumentsCalmly) {
  const auto names = app_.dispatcher.names();
  ASSERT_FALSE(names.empty());
  const auto values = hostile_values();
  const auto texts = hostile_texts();
  // Calls overlap, as the page's may: tasks run side by side on the pool.
  std::deque<Call> calls;
  for (const auto& name : names) {
    const CommandDef& def = *app_.dispatcher.find(name);
    for (const auto& text : texts) start(calls, name, text, text.substr(0, 60));
    const Json base = plausible(def);
    for (const auto& key : argument_keys(def)) {
      for (const auto& value : values) {
        Json args = base;
        args.erase(key);
        std::string text = to_compact(args);
        text.insert(1, "\"" + key + "\":" + value + (args.empty() ? "" : ","));
        start(calls, name, text, key + " = " + value.substr(0, 60));
      }
    }
  }
  settle(calls);
}

}  // namespace
}  // namespace tovu
