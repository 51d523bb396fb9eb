#pragma once
// The application state that every command can reach: the dispatcher and the services of
// the platform. Services are interfaces, so tests and the command-line form can swap them.
#include <filesystem>
#include <memory>
#include <optional>

#include "command/desktop.hpp"
#include "lib/contract.hpp"
#include "command/dispatcher.hpp"
#include "command/grants.hpp"

namespace tovu {

class CredentialStore;  // command/credential_store.hpp
class RunState;         // command/run_state.hpp

struct App {
  // The OS credential store; null counts as a store that is unavailable. Declared before the
  // dispatcher so it outlives the tasks the dispatcher's pool waits for on destruction.
  std::shared_ptr<CredentialStore> credentials;
  // The desktop (open, reveal, theme) and the window (none without one); before the
  // dispatcher so they outlive the tasks the dispatcher's pool waits for on destruction.
  std::shared_ptr<Desktop> desktop;
  std::shared_ptr<WindowOps> window;
  // The one engine job at a time; placed at start-up before any command runs, and before
  // the dispatcher for the same reason.
  std::shared_ptr<RunState> run_state;
  // Where the app itself lies, for the engine and its resource folders beside it. The
  // executable defaults to this process's own; the resource folder is the window's to tell.
  std::optional<std::filesystem::path> executable;
  std::optional<std::filesystem::path> resource_dir;
  // The file protocol's grants; before the dispatcher for the same reason.
  std::shared_ptr<FileGrants> grants;
  Dispatcher dispatcher;
};

// The answer of a command that finds the shared run state unusable.
inline constexpr ContractSentence kSomethingWentWrong{&SharedSentences::something_went_wrong};

}  // namespace tovu
