#pragma once
// The application state that every command can reach: the dispatcher and the services of
// the platform. Services are interfaces, so tests and the command-line form can swap them.
#include <memory>

#include "lib/desktop.hpp"
#include "lib/dispatcher.hpp"
#include "lib/grants.hpp"

namespace tovu {

class CredentialStore;  // platform/credentials.hpp

struct App {
  // The OS credential store; null counts as a store that is unavailable. Declared before the
  // dispatcher so it outlives the tasks the dispatcher's pool waits for on destruction.
  std::shared_ptr<CredentialStore> credentials;
  // The desktop (open, reveal, theme) and the window (none without one); before the
  // dispatcher so they outlive the tasks the dispatcher's pool waits for on destruction.
  std::shared_ptr<Desktop> desktop;
  std::shared_ptr<WindowOps> window;
  Dispatcher dispatcher;
  std::shared_ptr<FileGrants> grants;
};

// The answer of a command that finds the shared run state unusable.
inline constexpr const char* kSomethingWentWrong =
    "Something went wrong inside Tovu. Restart the app and try again.";

}  // namespace tovu
