#include "app/call_cli.hpp"

#include <cstdio>
#include <mutex>
#include <string_view>

namespace tovu {
namespace {

std::mutex output_mutex;

// One whole write and a flush, so that lines from several threads never interleave.
void put(std::FILE* to, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), to);
  std::fflush(to);
}

class PrintingSink : public EventSink {
 public:
  void emit(const std::string& name, const Json& payload) override {
    std::lock_guard lock(output_mutex);
    put(stdout, "event " + name + ' ' + to_compact(payload) + '\n');
  }
};

}  // namespace

int run_call_cli(App& app, int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    put(stderr, "Usage: tovu-desktop call <command> ['<json object>']\n");
    return 2;
  }
  std::string name = argv[2];
  Json args = Json::object();
  if (argc == 4) {
    auto parsed = parse_call_arguments(name, argv[3]);
    if (auto* refusal = std::get_if<std::string>(&parsed)) {
      put(stderr, Answer::failed(*refusal, FailureKind::Refused).error + '\n');
      return 1;
    }
    args = std::move(std::get<Json>(parsed));
  }
  const CommandDef* def = app.dispatcher.find(name);
  if (def == nullptr) {
    put(stderr, Answer::failed(Dispatcher::not_found_text(name), FailureKind::Refused).error + '\n');
    return 1;
  }
  // The process waits for this one answer anyway: a task runs here rather than on a worker.
  CallContext context{app, std::make_shared<PrintingSink>(), nullptr, name};
  Answer answer = run_command(*def, context, args);
  std::lock_guard lock(output_mutex);
  if (!answer.ok) {
    put(stderr, answer.error + '\n');
    return 1;
  }
  if (answer.reply.bytes) {
    const auto& bytes = *answer.reply.bytes;
    put(stdout, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } else {
    put(stdout, to_compact(answer.reply.json) + '\n');
  }
  return 0;
}

}  // namespace tovu
