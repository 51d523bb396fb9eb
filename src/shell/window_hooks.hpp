#pragma once
// What the window program is built with beyond the shared code: the update key it trusts
// and the places where the tests' own window answers for a person. Each window program links
// exactly one definition of window_hooks(): the one people run takes release_hooks.cpp (the
// key the build was configured with, nothing else); only the tests' window takes another.
#include <QStringList>
#include <functional>
#include <optional>
#include <string>

namespace tovu::shell {

struct WindowHooks {
  // The minisign public key that updates must be signed with (the base64 of its .pub file,
  // or its key line); empty when this build has no updater.
  std::string update_public_key;
  // The version the updater compares the feed's with; the program's own when empty.
  std::string updater_version;
  // When set and it gives an answer, the open dialog is not shown and answers with these
  // paths (none: cancelled).
  std::function<std::optional<QStringList>()> open_answer;
};

const WindowHooks& window_hooks();

}  // namespace tovu::shell
