#pragma once
// A command dispatched as the window dispatches it, for tests of what goes on while it waits.
#include <future>
#include <memory>
#include <string>

#include "command/app.hpp"
#include "command/dispatcher.hpp"

namespace tovu::testing {

// Whether the dispatch itself has returned (a task is handed to the pool at once; a command run
// in place returns only once it has answered), and the answer once it comes. Dispatched from a
// thread of its own standing for the window's, so that a test never waits on it.
struct Dispatched {
  std::future<bool> returned;
  std::future<Answer> answer;
};
inline Dispatched dispatch_as_the_window(App& app, const std::string& name, Json args,
                                         std::shared_ptr<EventSink> events = {}) {
  auto answered = std::make_shared<std::promise<Answer>>();
  Dispatched dispatched;
  dispatched.answer = answered->get_future();
  auto context = std::make_shared<CallContext>(CallContext{app, std::move(events), nullptr, name});
  dispatched.returned =
      std::async(std::launch::async, [&app, name, args = std::move(args), context, answered] {
        return app.dispatcher.dispatch(name, args, context,
                                       [answered](Answer a) { answered->set_value(std::move(a)); });
      });
  return dispatched;
}

}  // namespace tovu::testing
