#pragma once
// Ending the window when the system asks: SIGTERM and SIGINT quit the event loop, so the
// window ends as when it is closed (the engine job stopped, the hand-over socket removed).
// The handler only writes a byte to a pipe the event loop watches; a second signal of the
// same kind, while the first is being handled, ends the process at once.

namespace tovu::shell {

// Needs the QCoreApplication to exist; installs the handlers once.
void quit_on_termination_signals();

}  // namespace tovu::shell
