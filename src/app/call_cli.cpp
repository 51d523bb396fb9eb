#include "app/call_cli.hpp"

#include <cstdio>
#include <future>
#include <iostream>
#include <mutex>

namespace tovu {
namespace {

std::mutex output_mutex;

class PrintingSink : public EventSink {
 public:
  void emit(const std::string& name, const Json& payload) override {
    std::lock_guard lock(output_mutex);
    std::cout << "event " << name << ' ' << to_compact(payload) << '\n' << std::flush;
  }
};

}  // namespace

int run_call_cli(App& app, int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::cerr << "Usage: tovu-desktop call <command> ['<json object>']\n";
    return 2;
  }
  std::string name = argv[2];
  Json args = Json::object();
  if (argc == 4) {
    auto parsed = parse_call_arguments(name, argv[3]);
    if (auto* refusal = std::get_if<std::string>(&parsed)) {
      std::cerr << *refusal << '\n';
      return 1;
    }
    args = std::move(std::get<Json>(parsed));
  }
  auto context = std::make_shared<CallContext>(
      CallContext{app, std::make_shared<PrintingSink>(), nullptr, name});
  std::promise<Answer> done;
  auto answered = done.get_future();
  bool taken = app.dispatcher.dispatch(name, std::move(args), context,
                                       [&done](Answer answer) { done.set_value(std::move(answer)); });
  if (!taken) {
    std::cerr << Dispatcher::not_found_text(name) << '\n';
    return 1;
  }
  Answer answer = answered.get();
  std::lock_guard lock(output_mutex);
  if (!answer.ok) {
    std::cerr << answer.error << '\n';
    return 1;
  }
  if (answer.reply.bytes) {
    std::cout.write(reinterpret_cast<const char*>(answer.reply.bytes->data()),
                    static_cast<std::streamsize>(answer.reply.bytes->size()));
    std::cout << std::flush;
  } else {
    std::cout << to_compact(answer.reply.json) << '\n' << std::flush;
  }
  return 0;
}

}  // namespace tovu
