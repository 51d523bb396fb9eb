// The tests' own window (<build>/test-app/tovu-desktop-window): it trusts the tests' update
// key, made when the build was configured; TOVU_TEST_UPDATER_VERSION sets the version its
// updater compares the feed's with, so that a package of this very build counts as newer;
// and TOVU_TEST_OPEN_ANSWER answers the open dialog with its paths, one a line (empty:
// cancelled), since the end-to-end tests cannot drive a native dialog.
#include <QtGlobal>

#include "shell/window_hooks.hpp"

namespace tovu::shell {

const WindowHooks& window_hooks() {
  static const WindowHooks hooks = [] {
    WindowHooks made;
    made.update_public_key = TOVU_TEST_UPDATE_PUBLIC_KEY;
    made.updater_version = qEnvironmentVariable("TOVU_TEST_UPDATER_VERSION").toStdString();
    if (qEnvironmentVariableIsSet("TOVU_TEST_OPEN_ANSWER")) {
      made.open_answer = []() -> std::optional<QStringList> {
        return qEnvironmentVariable("TOVU_TEST_OPEN_ANSWER").split(u'\n', Qt::SkipEmptyParts);
      };
    }
    return made;
  }();
  return hooks;
}

}  // namespace tovu::shell
