#pragma once
// The open dialog runs in a process of its own: the window program started again with
// kOpenDialogArgument, the dialog's options, and the window's native id, place and theme. A file
// dialog looks at the folders it shows on its own thread (where it starts, where Qt's dialogs
// were last, what the person browses to or chooses), and any of them may lie on a drive that
// has stopped answering: that holds up the dialog's process alone, never the window's.
//
// The process writes one line on its standard output once the dialog is done: the JSON array
// of the chosen paths, or null when it was cancelled; then it ends.
#include <optional>
#include <string>
#include <vector>

#include "lib/json.hpp"
#include "shell/builtins.hpp"

namespace tovu::shell {

inline constexpr char kOpenDialogArgument[] = "--open-dialog";
// What the window writes on the dialog's standard input to bring the dialog back over it (a
// click on the window may have raised the window over it): the dialog is shown anew, which the
// desktop puts in front.
inline constexpr char kShowDialogAgain[] = "show\n";

// The dialog's process, from its own main: argv is the program, kOpenDialogArgument, the
// options as JSON (builtins::DialogOptions), the window's native id (0: none), its frame on
// the screen as "x,y,width,height" and its theme ("light", "dark", or empty for the system's).
// The dialog is held over the window (X11 only) and centred on it.
int run_open_dialog(int argc, char** argv);

// The dialog's answer line as the process writes it, and as the window reads it back: the
// chosen paths, or none when it was cancelled. A line that is not such an answer reads as
// cancelled.
std::string write_dialog_answer(const std::optional<std::vector<std::string>>& chosen);
std::optional<std::vector<std::string>> read_dialog_answer(const std::string& line);

// What dialog.open answers the page for the paths chosen: a path, or a list of them with
// "multiple" (files only); null when cancelled.
Json dialog_reply(const builtins::DialogOptions& options,
                  const std::optional<std::vector<std::string>>& chosen);

}  // namespace tovu::shell
