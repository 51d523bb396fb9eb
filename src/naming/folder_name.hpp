#pragma once
// The folder name a project name becomes: at most 120 characters, none of < > : " / \ | ? *,
// no control characters, not empty, and not a device name of the other platform (CON, NUL,
// COM1...), so that the folders stay portable. Shared by the engine, which makes project
// folders, and by renaming, which moves them.
#include <optional>
#include <string>

namespace tovu {

std::optional<std::string> folder_safe_name(const std::string& name);

}  // namespace tovu
