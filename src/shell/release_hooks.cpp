// The window people run: it trusts only the update key given when the build was configured
// (TOVU_UPDATE_PUBLIC_KEY) and answers nothing in a person's place.
#include "shell/window_hooks.hpp"

namespace tovu::shell {

const WindowHooks& window_hooks() {
  static const WindowHooks hooks{TOVU_UPDATE_PUBLIC_KEY, {}, {}};
  return hooks;
}

}  // namespace tovu::shell
