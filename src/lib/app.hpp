#pragma once
// The application state that every command can reach: the dispatcher and the services of
// the platform. Services are interfaces, so tests and the command-line form can swap them.
#include <memory>

#include "lib/dispatcher.hpp"
#include "lib/grants.hpp"

namespace tovu {

struct App {
  Dispatcher dispatcher;
  std::shared_ptr<FileGrants> grants;
};

// The answer of a command that finds the shared run state unusable.
inline constexpr const char* kSomethingWentWrong =
    "Something went wrong inside Tovu. Restart the app and try again.";

}  // namespace tovu
