/*
 * Adds the engine's default flags to the given ones, and extends GLIBC_TUNABLES for as long as a
 * HelperMallocSettings lives.
 */
#include "shell/engine_setup.hpp"

#include <QtGlobal>

namespace tovu::shell {

namespace {
constexpr const char* kTunables = "GLIBC_TUNABLES";
}

QByteArray engine_flags(const QByteArray& given) {
  QByteArray flags = given.trimmed();
  for (const char* flag :
       {"--disable-background-timer-throttling", "--disable-renderer-backgrounding",
        "--disable-backgrounding-occluded-windows"}) {
    if (!flags.contains(flag)) flags += QByteArray(" ") + flag;
  }
  // Either tile flag in the given ones drops both of ours: with only --default-tile-width=256, no
  // height is added.
  if (!flags.contains("--default-tile-width") && !flags.contains("--default-tile-height")) {
    flags += " --default-tile-width=128 --default-tile-height=128";
  }
  return flags.trimmed();
}

HelperMallocSettings::HelperMallocSettings()
    : had_(qEnvironmentVariableIsSet(kTunables)), before_(qgetenv(kTunables)) {
  QByteArray value = "glibc.malloc.arena_max=2:glibc.malloc.mmap_threshold=131072";
  if (!before_.isEmpty()) value = before_ + ":" + value;
  qputenv(kTunables, value);
}

HelperMallocSettings::~HelperMallocSettings() {
  // A variable that was set but empty goes back to empty, not to unset; before_ alone cannot tell
  // the two apart.
  if (had_) {
    qputenv(kTunables, before_);
  } else {
    qunsetenv(kTunables);
  }
}

}  // namespace tovu::shell
